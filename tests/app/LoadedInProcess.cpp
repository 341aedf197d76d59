#include "LoadedInProcess.h"

#include <dlfcn.h>

namespace tvx::app::testing {

bool IsLoadedInProcess(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace tvx::app::testing
