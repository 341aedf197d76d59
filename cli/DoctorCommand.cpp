// zarno-onboard doctor: which Oracle client library would be loaded from where, which
// tnsnames.ora files the alias list reads, and which settings file is used. The client is
// located as the loader would find it but not loaded, and nothing logs on.
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/DoctorDatabase.h"
#include "cli/DoctorReport.h"
#include "cli/DoctorService.h"
#include "cli/ToolEnvironment.h"
#include "config/Settings.h"
#include "db/drivers/oci/OciClientLocation.h"
#include "db/drivers/oci/OracleClientFiles.h"
#include "db/tnsnames/TnsNames.h"
#include "platform/Registry.h"

namespace zarno::cli {
namespace {

namespace fs = std::filesystem;

std::string LibraryNames() {
  std::string names;
  for (const std::string& name : db::oci::OciLibraryNames()) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

// Where the Oracle homes keep the library: $ORACLE_HOME's folder (written as this system writes
// it), and the registry's homes where the system lists any.
std::string HomePlaces(const platform::Registry& registry) {
  std::string places = db::oci::OracleHomeLibraryFolderShown();
  if (!db::oci::RegisteredOracleHomes(registry).empty())
    places +=
        ", in " + db::oci::OracleHomeLibraryFolder() + " of the Oracle homes the registry lists";
  return places;
}

// How the client was found: through the loader's search step, or through which Oracle home.
std::string HowFound(const db::oci::OciLibraryLocation& client,
                     const std::vector<db::oci::OracleHome>& homes) {
  if (client.foundBy != "path") return "found by " + Shown(client.foundBy);
  const std::optional<db::oci::OracleHome> home = db::oci::HomeOfClient(client, homes);
  if (!home) return "found by path";
  // The first home that holds it tells which one the search took: ORACLE_HOME comes first.
  for (const db::oci::OracleHome& listed : homes) {
    if (listed.folder != home->folder) continue;
    if (listed.registryKey.empty()) return "found through ORACLE_HOME";
    return "found through the Oracle home " + Shown(listed.folder) + " of HKEY_LOCAL_MACHINE\\" +
           Shown(listed.registryKey);
  }
  return "found by path";
}

}  // namespace

void ReportOracleClient(std::ostream& out, const platform::Registry& registry) {
  const db::oci::OciLibrarySearch search =
      db::oci::SearchOciLibrary(db::oci::OciLibraryCandidates(registry));
  out << "Oracle client library: ";
  if (const std::optional<db::oci::OciLibraryLocation>& client = search.location) {
    out << Shown(client->path) << " (" << Shown(client->candidate) << ", "
        << HowFound(*client, db::oci::OracleHomes(registry)) << ")\n";
  } else {
    out << "not found (looked for " << LibraryNames() << " in " << HomePlaces(registry)
        << " and through the loader's search)\n";
  }
  // A client of the other bitness never loads into this program; where one is installed, that
  // is why this one did not find its client.
  for (const db::oci::OtherBitnessLibrary& other : search.otherBitness) {
    out << "Oracle client library of the other bitness, passed over: " << Shown(other.path) << " ("
        << other.bits << "-bit; this program is " << other.ownBits << "-bit and loads only a "
        << other.ownBits << "-bit Oracle client)\n";
  }
}

namespace {

void ReportNetServiceNames(std::ostream& out) {
  const std::optional<db::tnsnames::TnsAdminFolder> folder =
      db::tnsnames::FindTnsAdminFolder(db::tnsnames::CurrentTnsAdminSources());
  if (!folder) {
    out << "tnsnames.ora folder: none (no TNS_ADMIN, no ORACLE_HOME and no client library)\n";
    return;
  }
  out << "tnsnames.ora folder: " << Shown(folder->directory) << " (from " << Shown(folder->source)
      << ")\n";
  const db::tnsnames::TnsNamesFiles read =
      db::tnsnames::ReadTnsNamesFiles((fs::path(folder->directory) / "tnsnames.ora").string());
  if (read.files.empty()) out << "tnsnames.ora read: none (the folder has no tnsnames.ora)\n";
  for (const std::string& file : read.files) out << "tnsnames.ora read: " << Shown(file) << '\n';
}

void ReportSettings(std::ostream& out) {
  const std::string file = config::FindSettingsFile();
  out << "Settings file: ";
  std::error_code error;
  if (file.empty()) {
    out << "none (the built-in defaults are used)\n";
  } else if (!fs::exists(file, error)) {
    out << Shown(file) << " (missing)\n";
  } else {
    out << Shown(file) << '\n';
  }
}

// doctor --database A [--mandant N --user ID] [--json]: the password as for `run`.
int DatabaseDoctor(const ParsedArguments& parsed, Streams& streams) {
  DatabaseCheckValues values;
  values.database = *parsed.Value("database");
  values.mandant = parsed.Value("mandant");
  values.user = parsed.Value("user");
  if (values.mandant.has_value() != values.user.has_value())
    throw UsageError("give --mandant and --user together, or neither");
  if (values.user) values.password = SecretInput(streams.in).Read(kPasswordVariable, "password");
  ToolEnvironment tool;
  DoctorReport report(streams.out, parsed.Flag("json"));
  CheckDatabase(report, tool, values);
  return report.Finish();
}

int DoctorHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {
      {"service", false}, {"database", true}, {"mandant", true}, {"user", true}, {"json", false}};
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ExpectPositionalCount(parsed, 0, 0);
  if (parsed.Flag("service") && parsed.Value("database"))
    throw UsageError("give --service or --database, not both");
  if (parsed.Flag("service")) {
    DoctorReport report(streams.out, parsed.Flag("json"));
    CheckService(report, std::chrono::system_clock::now());
    return report.Finish();
  }
  if (parsed.Value("database")) return DatabaseDoctor(parsed, streams);
  if (parsed.Value("mandant") || parsed.Value("user"))
    throw UsageError("--mandant and --user go with --database");
  if (parsed.Flag("json")) throw UsageError("--json goes with --service or --database");
  ReportOracleClient(streams.out, *platform::SystemRegistry());
  ReportNetServiceNames(streams.out);
  ReportSettings(streams.out);
  return kExitOk;
}

}  // namespace

Command DoctorCommand() {
  return {"doctor", "doctor [--service | --database ALIAS [--mandant N --user ID]] [--json]",
          "which Oracle client library would be loaded from where, which tnsnames.ora files\n"
          "      are read and which settings file is used; loads no client and logs on nowhere.\n"
          "      --service checks the service: address, proxy, TLS handshake and certificates,\n"
          "      and its published description against this client's contract, one line per\n"
          "      check; calls no operation. --database logs on as the login does (the password\n"
          "      from ZARNO_PASSWORD or the first line of stdin; with --database alone under\n"
          "      tvxinternal only), writes nothing and checks the server, its character set, the\n"
          "      run's statements parsed on the server, the columns the run writes, the triggers,\n"
          "      the tenant, the user mapping and the option rows. --json for scripts. Exit\n"
          "      status 0 all ok, 6 warnings, 7 a failure",
          DoctorHandler};
}

}  // namespace zarno::cli
