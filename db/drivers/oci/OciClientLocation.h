// Where the Oracle client library (libclntsh.so, on Windows oci.dll) is looked for, and finding it
// there as the loader would, without loading it: the alias list and `zarno-onboard doctor` need the
// client's folder before any logon, and loading the client starts its threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarno::platform {
class Registry;
}

namespace zarno::db::oci {

// An Oracle home the client library is looked for in, and the key of HKEY_LOCAL_MACHINE that
// lists it ("SOFTWARE\\ORACLE\\KEY_OraClient19Home1"; empty for $ORACLE_HOME), which holds the
// home's own settings.
struct OracleHome {
  std::string folder;
  std::string registryKey;
  bool operator==(const OracleHome&) const = default;
};

// The Oracle homes `registry` lists, in its order: the ORACLE_HOME value of every
// HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE\KEY_* key, then that of SOFTWARE\ORACLE itself (a 32-bit
// program sees the 32-bit view, whose clients are the ones it can load). None on Linux, whose
// system registry has no keys.
std::vector<OracleHome> RegisteredOracleHomes(const platform::Registry& registry);

// $ORACLE_HOME when it is set, then RegisteredOracleHomes(registry).
std::vector<OracleHome> OracleHomes(const platform::Registry& registry);

// Where the client library is looked for, in order: every name of OciLibraryNames() in
// $ORACLE_HOME/lib when ORACLE_HOME is set (Windows: %ORACLE_HOME%\bin, then <home>\bin of
// every Oracle home the registry lists), then every name through the loader's search
// (platform/LibrarySearch.h: LD_LIBRARY_PATH, ld.so.cache, the system's library folders; on
// Windows the program's folder, the system folders, the current folder, PATH).
std::vector<std::string> OciLibraryCandidates(const platform::Registry& registry);
std::vector<std::string> OciLibraryCandidates();  // with the system registry's homes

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

// The Oracle home `client` was found in: the first of `homes` whose library folder the candidate
// that found it names, with the registry key of the first listed home among them (one folder may
// be $ORACLE_HOME and a listed home at once). Nothing for a client found by itself (an Instant
// Client found through the loader's search).
std::optional<OracleHome> HomeOfClient(const OciLibraryLocation& client,
                                       const std::vector<OracleHome>& homes);

}  // namespace zarno::db::oci
