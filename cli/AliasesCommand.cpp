// zarno-onboard aliases: the selection dialog's alias list.
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "config/Settings.h"
#include "db/tnsnames/TnsNames.h"
#include "select/MandantenDatabaseSelection.h"

namespace zarno::cli {
namespace {

int AliasesHandler(const std::vector<std::string>& arguments, Streams& streams) {
  ExpectPositionalCount(ParseArguments(arguments, {}), 0, 0);
  const config::Settings settings = config::LoadSettings();
  for (const std::string& alias :
       select::FilterClientAliases(db::tnsnames::OracleAliasList(settings)))
    streams.out << Shown(alias) << '\n';
  return kExitOk;
}

}  // namespace

Command AliasesCommand() {
  return {"aliases", "aliases",
          "the database aliases the selection dialog lists (the embedded databases of the\n"
          "      settings and the Oracle client's net service names), one per line",
          AliasesHandler};
}

}  // namespace zarno::cli
