// zarno-onboard tenants: the tenant entries the selection dialog lists for an alias.
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ToolEnvironment.h"
#include "db/DatabaseError.h"
#include "db/TenantStatements.h"
#include "select/SessionTenantSource.h"

namespace zarno::cli {
namespace {

int TenantsHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {{"database", true}};
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ExpectPositionalCount(parsed, 0, 0);
  const auto alias = parsed.Value("database");
  if (!alias) throw UsageError("option '--database' is required");

  ToolEnvironment tool;
  const config::Settings settings = tool.CurrentSettings();
  select::SessionTenantSource source(tool.Drivers(), settings.InternalLogonPassword);
  try {
    source.LogOn(*alias);
  } catch (const db::EOracleError& error) {
    // The dialog stays silent here; a command says why the list is missing.
    streams.err << "zarno-onboard: cannot log on to " << Shown(*alias) << " as "
                << db::kInternalLogonUsername << ": " << Shown(error.what()) << '\n';
    return kExitLoginFailed;
  }
  const std::vector<select::TenantRow> rows = source.ReadTenants();
  source.LogOff();
  for (const select::TenantRow& row : rows) streams.out << Shown(select::TenantEntry(row)) << '\n';
  return kExitOk;
}

}  // namespace

Command TenantsCommand() {
  return {
      "tenants", "tenants --database ALIAS",
      "the tenants of the database ALIAS as the selection dialog lists them (\"0007-Muster\"),\n"
      "      read under the internal account tvxinternal",
      TenantsHandler};
}

}  // namespace zarno::cli
