// Where the system's loader looks for a library named without a folder, step by step in its
// order, so that a library can be located as it would be loaded without loading it.
//
// Linux (the dynamic loader, for a program without a run path): the folders of LD_LIBRARY_PATH,
// the loader cache /etc/ld.so.cache, then /lib64, /usr/lib64, /lib and /usr/lib.
// Windows (LoadLibrary's standard search order, safe search mode): the program's folder, the
// system folder, the 16-bit system folder, the Windows folder, the current folder, then the
// folders of PATH.
#pragma once

#include <string>
#include <vector>

namespace zarno::platform {

struct LibrarySearchStep {
  std::string name;                  // how a report calls it: "LD_LIBRARY_PATH", "PATH", ...
  std::vector<std::string> folders;  // the folders it looks in, in order
  std::string loaderCache;           // the loader cache file it reads instead ("" when none)
};

// The steps as they stand now (the environment and the current folder are read at each call).
std::vector<LibrarySearchStep> LibrarySearchSteps();

// Whether the library file at `path` is loaded into this process; loads nothing.
bool IsLibraryLoaded(const std::string& path);

}  // namespace zarno::platform
