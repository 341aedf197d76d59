// The table of zarno-onboard's commands. Each command lives in its own source file and is added
// here with its name, usage line and handler.
#include "cli/Commands.h"

namespace zarno::cli {

CommandTable ToolCommands() {
  CommandTable table;
  for (Command (*command)() : {AliasesCommand, TenantsCommand, TenantDbCommand, ServiceCommand,
                               RunCommand, DemoCommand, RunsCommand})
    table.Add(command());
  table.Add(DoctorCommand());
  table.Add(WebCommand());
  return table;
}

}  // namespace zarno::cli
