// The database aliases known to the Oracle client (the net service names of its tnsnames.ora)
// and the alias list the selection dialog shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::config {
struct Settings;
}

namespace zarno::platform {
class Registry;
}

namespace zarno::db::tnsnames {

// What one tnsnames.ora text declares: its net service names and the files its IFILE entries
// name, both in file order and as written.
struct TnsNamesContent {
  std::vector<std::string> names;
  std::vector<std::string> includes;
};

// Reads the text of one tnsnames.ora: "#" comments to the end of the line, entries spread over
// lines, several names before one "=" separated by commas, IFILE entries. Malformed parts are
// skipped; never fails.
TnsNamesContent ParseTnsNames(std::string_view text);

// What decides where the client reads tnsnames.ora from.
struct TnsAdminSources {
  std::string tnsAdmin;          // $TNS_ADMIN
  std::string registryTnsAdmin;  // the client's registry settings' TNS_ADMIN (Windows)
  std::string oracleHome;        // $ORACLE_HOME
  std::string clientFolder;      // the folder of the client library the driver would load
  std::string clientHome;        // the Oracle home whose library folder holds that client;
                                 // empty for a client found by itself (Instant Client)
};

// The sources of this process: its environment, `registry` (the system registry) and the client
// library the Oracle driver would load, located as the loader would find it but not loaded.
TnsAdminSources CurrentTnsAdminSources(const platform::Registry& registry);
TnsAdminSources CurrentTnsAdminSources();  // with the system registry

// The folder of the client's tnsnames.ora and where it comes from ("TNS_ADMIN", "registry",
// "ORACLE_HOME", "Oracle home", "client folder").
struct TnsAdminFolder {
  std::string source;
  std::string directory;
  bool operator==(const TnsAdminFolder&) const = default;
};

// The one lookup order: $TNS_ADMIN, the registry's TNS_ADMIN, $ORACLE_HOME/network/admin, then
// network/admin of the client: its Oracle home's when it was found in one (a home the registry
// lists, whose library folder is <home>\bin), else the one in the client library's folder
// (Instant Client's default). The first that is set is the folder, whether it holds a
// tnsnames.ora or not, as for the client itself. Nothing when none is set.
std::optional<TnsAdminFolder> FindTnsAdminFolder(const TnsAdminSources& sources);

// The client's registry settings' TNS_ADMIN: that of the key of HKEY_LOCAL_MACHINE that lists
// its Oracle home (`homeKey`, when there is one), else that of SOFTWARE\ORACLE. Empty when
// neither has one, as always on Linux.
std::string RegistryTnsAdmin(const platform::Registry& registry, const std::string& homeKey = "");

// The folder of FindTnsAdminFolder(CurrentTnsAdminSources()); empty when there is none.
std::string TnsAdminDirectory();

// The net service names of the file at `path` and of the files its IFILE entries name, and the
// files that were read, in the order they were read.
struct TnsNamesFiles {
  std::vector<std::string> names;  // sorted as ReadTnsNamesFile sorts them
  std::vector<std::string> files;
};
TnsNamesFiles ReadTnsNamesFiles(const std::string& path);

// The net service names of the file at `path` and of the files its IFILE entries name (a
// relative name is taken from the folder of the file that includes it), sorted without regard
// to case, each name once. Missing or unreadable files and include cycles add nothing; never
// fails.
std::vector<std::string> ReadTnsNamesFile(const std::string& path);

// The net service names of tnsnames.ora in TnsAdminDirectory(), read now.
std::vector<std::string> ReadOracleNetServiceNames();

// The same, read at the first call and kept for the rest of the process.
const std::vector<std::string>& OracleNetServiceNames();

// The names of both lists, sorted without regard to case, each name once; where two names differ
// only in case, the first one met (in `first`, then in `second`) is kept.
std::vector<std::string> MergeAliasLists(const std::vector<std::string>& first,
                                         const std::vector<std::string>& second);

// The aliases the selection dialog lists: the embedded aliases of `settings` joined with the
// client's net service names (OracleNetServiceNames()).
std::vector<std::string> OracleAliasList(const zarno::config::Settings& settings);

}  // namespace zarno::db::tnsnames
