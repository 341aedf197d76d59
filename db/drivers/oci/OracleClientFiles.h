// How the Oracle client library is named and where an Oracle home keeps it on the system built
// for (posix/ or windows/, chosen by the build).
#pragma once

#include <string>
#include <vector>

namespace zarno::db::oci {

// The client library's file names in the order they are tried. Linux: the unversioned link
// first, then the versioned names newest first (Instant Client ZIPs up to 12.2 have no
// unversioned link). Windows: oci.dll.
const std::vector<std::string>& OciLibraryNames();

// The folder below an Oracle home that holds the library: "lib", on Windows "bin".
std::string OracleHomeLibraryFolder();

// That folder below the home ORACLE_HOME names, as this system writes it: "$ORACLE_HOME/lib", on
// Windows "%ORACLE_HOME%\\bin".
std::string OracleHomeLibraryFolderShown();

}  // namespace zarno::db::oci
