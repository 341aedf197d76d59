// Where the Oracle client library (libclntsh.so) is looked for, and finding it there as the loader
// would, without loading it: the alias list and `zarno-onboard doctor` need the client's folder
// before any logon, and loading the client starts its threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvx::db::oci {

// The client library's file names in the order they are tried: the unversioned link first, then
// the versioned names newest first (Instant Client ZIPs up to 12.2 have no unversioned link).
const std::vector<std::string>& OciLibraryNames();

// Where the client library is looked for, in order: every name of OciLibraryNames() in
// $ORACLE_HOME/lib when ORACLE_HOME is set, then every name through the loader's search
// (LD_LIBRARY_PATH, ld.so.cache, the system's library folders).
std::vector<std::string> OciLibraryCandidates();

// A client library found where the loader would find it.
struct OciLibraryLocation {
  std::string candidate;  // the entry of the candidate list that was found
  std::string path;       // the file as found, links not resolved (as the client sees itself)
  std::string foundBy;    // "path" (a candidate naming a file), "LD_LIBRARY_PATH",
                          // "ld.so.cache" or "system library folder"

  // The folder of `path`, which holds an Instant Client's network/admin.
  std::string Folder() const;
};

// The first of `candidates` the loader would load, found without loading anything. A candidate
// with a "/" names a file; any other is looked up in the folders of LD_LIBRARY_PATH, then in
// /etc/ld.so.cache, then in /lib64, /usr/lib64, /lib and /usr/lib. As for the loader, only an
// ELF file of this program's class and machine counts. Nothing when no candidate is found.
std::optional<OciLibraryLocation> LocateOciLibrary(const std::vector<std::string>& candidates);
std::optional<OciLibraryLocation> LocateOciLibrary();  // of OciLibraryCandidates()

}  // namespace tvx::db::oci
