// The database aliases known to the Oracle client (the net service names of its tnsnames.ora)
// and the alias list the selection dialog shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::config {
struct Settings;
}

namespace tvx::db {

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

// The folder of the client's tnsnames.ora: $TNS_ADMIN when set, else $ORACLE_HOME/network/admin;
// empty when neither is set.
std::string TnsAdminDirectory();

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
std::vector<std::string> OracleAliasList(const tvx::config::Settings& settings);

}  // namespace tvx::db
