// zarno-onboard doctor: which Oracle client library would be loaded from where, which
// tnsnames.ora files the alias list reads, and which settings file is used. The client is
// located as the loader would find it but not loaded, and nothing logs on.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "config/Settings.h"
#include "db/drivers/oci/OciClientLocation.h"
#include "db/drivers/oci/OracleClientFiles.h"
#include "db/tnsnames/TnsNames.h"
#include "platform/Registry.h"

namespace tvx::cli {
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

// Where the Oracle homes keep the library: $ORACLE_HOME's folder, and the registry's homes where
// the system lists any.
std::string HomePlaces() {
  const std::string folder = db::oci::OracleHomeLibraryFolder();
  std::string places = "$ORACLE_HOME/" + folder;
  if (!db::oci::RegisteredOracleHomes(*platform::SystemRegistry()).empty())
    places += ", in " + folder + " of the Oracle homes the registry lists";
  return places;
}

void ReportClient(std::ostream& out) {
  const db::oci::OciLibrarySearch search = db::oci::SearchOciLibrary();
  out << "Oracle client library: ";
  if (const std::optional<db::oci::OciLibraryLocation>& client = search.location) {
    out << Shown(client->path) << " (" << Shown(client->candidate) << ", found by "
        << Shown(client->foundBy) << ")\n";
  } else {
    out << "not found (looked for " << LibraryNames() << " in " << HomePlaces()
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

int DoctorHandler(const std::vector<std::string>& arguments, Streams& streams) {
  ExpectPositionalCount(ParseArguments(arguments, {}), 0, 0);
  ReportClient(streams.out);
  ReportNetServiceNames(streams.out);
  ReportSettings(streams.out);
  return kExitOk;
}

}  // namespace

Command DoctorCommand() {
  return {"doctor", "doctor",
          "which Oracle client library would be loaded from where, which tnsnames.ora files\n"
          "      are read and which settings file is used; loads no client and logs on nowhere",
          DoctorHandler};
}

}  // namespace tvx::cli
