// The table of zarno-onboard's commands. Each command lives in its own source file and is added
// here with its name, usage line and handler.
#include "cli/Cli.h"

namespace tvx::cli {

CommandTable ToolCommands() {
  CommandTable table;
  return table;
}

}  // namespace tvx::cli
