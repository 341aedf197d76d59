#include "app/VirtualUILoader.h"

#include "platform/OSError.h"
#include "platform/Registry.h"

namespace zarno::app {

std::string VirtualUILoader::LibraryPath() const {
  for (const char* key : kVirtualUIKeys) {
    if (!registry_.KeyExists(platform::RegistryRoot::LocalMachine, key)) continue;
    std::string folder =
        registry_.ReadString(platform::RegistryRoot::LocalMachine, key, kVirtualUIFolderValue)
            .value_or("");
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + kVirtualUILibrary;
  }
  return programFolder_ + kVirtualUILibrary;
}

void VirtualUILoader::Load() {
  if (library_) return;
  auto library = platform::DynamicLibrary::TryOpen(LibraryPath());
  if (!library) return;  // not installed: an ordinary desktop program
  std::string error;
  void* getInstance = library->FindSymbol("DllGetInstance", &error);
  void* createJSObject = getInstance ? library->FindSymbol("DllCreateJSObject", &error) : nullptr;
  if (!getInstance || !createJSObject) {
    library.reset();  // unloaded before the error leaves
    throw platform::EOSError(platform::kErrorProcedureNotFound, error);
  }
  library_ = std::move(library);
  dllGetInstance_ = getInstance;
  dllCreateJSObject_ = createJSObject;
}

StartRow VirtualUIRow(VirtualUILoader& loader) {
  return {"VirtualUI SDK", [&loader] { loader.Load(); }, [&loader] { loader.Release(); }};
}

}  // namespace zarno::app
