#include "platform/LibrarySearch.h"

#include <dlfcn.h>

#include <string_view>

#include "platform/Environment.h"

namespace zarno::platform {

std::vector<LibrarySearchStep> LibrarySearchSteps() {
  LibrarySearchStep libraryPath{"LD_LIBRARY_PATH", {}, ""};
  if (const std::optional<std::string> value = EnvironmentValue("LD_LIBRARY_PATH")) {
    std::string_view folders(*value);
    while (true) {
      const std::size_t end = folders.find_first_of(":;");
      const std::string_view folder = folders.substr(0, end);
      // An empty entry is the current folder, as for the loader.
      libraryPath.folders.emplace_back(folder.empty() ? "." : folder);
      if (end == std::string_view::npos) break;
      folders.remove_prefix(end + 1);
    }
  }
  return {std::move(libraryPath),
          {"ld.so.cache", {}, "/etc/ld.so.cache"},
          {"system library folder", {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}, ""}};
}

bool IsLibraryLoaded(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

}  // namespace zarno::platform
