// Where the Oracle client library (libclntsh.so, on Windows oci.dll) is looked for, and finding it
// there as the loader would, without loading it: the alias list and `zarno-onboard doctor` need the
// client's folder before any logon, and loading the client starts its threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvx::db::oci {

// The client library's file names in the order they are tried: the unversioned link first, then
// the versioned names newest first (Instant Client ZIPs up to 12.2 have no unversioned link).
const std::vector<std::string>& OciLibraryNames();

// Where the client library is looked for, in order: every name of OciLibraryNames() in
// $ORACLE_HOME/lib when ORACLE_HOME is set (Windows: %ORACLE_HOME%\bin, then <home>\bin of
// every Oracle home the registry lists), then every name through the loader's search
// (platform/LibrarySearch.h: LD_LIBRARY_PATH, ld.so.cache, the system's library folders; on
// Windows the program's folder, the system folders, the current folder, PATH).
std::vector<std::string> OciLibraryCandidates();

// A client library found where the loader would find it.
struct OciLibraryLocation {
  std::string candidate;  // the entry of the candidate list that was found
  std::string path;       // the file as found, links not resolved (as the client sees itself)
  std::string foundBy;    // "path" (a candidate naming a file) or the name of the loader's
                          // search step (platform::LibrarySearchStep), as "LD_LIBRARY_PATH"

  // The folder of `path`, which holds an Instant Client's network/admin.
  std::string Folder() const;
};

// A client library the loader passes over because it is of the other bitness than this program
// (a 64-bit oci.dll for a 32-bit program, or the reverse): no process loads one into itself.
struct OtherBitnessLibrary {
  std::string path;
  int bits = 0;     // the library's: 32 or 64
  int ownBits = 0;  // this program's
};

// The search's outcome: the library found, if any, and the files of the other bitness passed
// over before it (all of them when none was found).
struct OciLibrarySearch {
  std::optional<OciLibraryLocation> location;
  std::vector<OtherBitnessLibrary> otherBitness;
};

// The first of `candidates` the loader would load, found without loading anything. A candidate
// with a folder names a file; any other is looked up through the loader's search steps. As for
// the loader, only a file of this program's kind counts: an ELF file of its class and machine
// on Linux, a PE file of its machine and bitness on Windows.
OciLibrarySearch SearchOciLibrary(const std::vector<std::string>& candidates);
OciLibrarySearch SearchOciLibrary();  // of OciLibraryCandidates()

// The location alone. Nothing when no candidate is found.
std::optional<OciLibraryLocation> LocateOciLibrary(const std::vector<std::string>& candidates);
std::optional<OciLibraryLocation> LocateOciLibrary();  // of OciLibraryCandidates()

}  // namespace tvx::db::oci
