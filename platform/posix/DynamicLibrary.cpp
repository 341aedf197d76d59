#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace zarno::platform {
namespace {

std::string LoaderText(const char* fallback) {
  const char* text = dlerror();
  return text ? std::string(text) : std::string(fallback);
}

}  // namespace

void DynamicLibrary::Closer::operator()(void* handle) const {
  if (handle) dlclose(handle);
}

std::optional<DynamicLibrary> DynamicLibrary::TryOpen(const std::string& path, std::string* error,
                                                      Unloading unloading, Binding binding) {
  dlerror();
  const int flags = (binding == Binding::AtLoad ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL |
                    (unloading == Unloading::Never ? RTLD_NODELETE : 0);
  void* handle = dlopen(path.c_str(), flags);
  if (!handle) {
    if (error) *error = LoaderText("cannot load library");
    return std::nullopt;
  }
  return DynamicLibrary(handle, path);
}

void* DynamicLibrary::FindSymbol(const std::string& name, std::string* error) const {
  dlerror();
  void* address = dlsym(handle_.get(), name.c_str());
  // A symbol may legitimately have the address 0; only dlerror() tells a missing one apart.
  const char* text = dlerror();
  if (text) {
    if (error) *error = text;
    return nullptr;
  }
  if (!address && error) *error = path_ + ": undefined symbol: " + name;
  return address;
}

}  // namespace zarno::platform
