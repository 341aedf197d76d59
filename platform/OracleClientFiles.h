// How the Oracle client library is named and where an Oracle home keeps it on this system.
#pragma once

#include <string>
#include <vector>

namespace tvx::platform {

// The library's file names in the order they are tried. Linux: the unversioned link first, then
// the versioned names newest first (Instant Client ZIPs up to 12.2 have no unversioned link).
// Windows: oci.dll.
const std::vector<std::string>& OracleClientLibraryNames();

// The folder below an Oracle home that holds the library: "lib", on Windows "bin".
std::string OracleHomeLibraryFolder();

// The Oracle homes the system registers, in the registry's order: none on Linux; on Windows the
// ORACLE_HOME values of HKLM\SOFTWARE\ORACLE\KEY_* and of HKLM\SOFTWARE\ORACLE itself (a 32-bit
// program sees the 32-bit view, whose clients are the ones it can load).
std::vector<std::string> RegisteredOracleHomes();

}  // namespace tvx::platform
