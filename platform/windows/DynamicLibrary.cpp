#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/windows/WindowsText.h"

namespace zarno::platform {

void DynamicLibrary::Closer::operator()(void* handle) const {
  if (handle) ::FreeLibrary(static_cast<HMODULE>(handle));
}

std::optional<DynamicLibrary> DynamicLibrary::TryOpen(const std::string& path, std::string* error,
                                                      Unloading unloading, Binding) {
  // No error box of the system for a missing DLL: the caller reports it.
  const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE handle = ::LoadLibraryW(WideFromUtf8(path).c_str());
  const DWORD code = handle ? 0 : ::GetLastError();
  ::SetErrorMode(previousMode);
  if (!handle) {
    if (error) *error = path + ": " + SystemErrorText(code, path);
    return std::nullopt;
  }
  if (unloading == Unloading::Never) {
    HMODULE pinned = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(handle), &pinned);
  }
  return DynamicLibrary(handle, path);
}

void* DynamicLibrary::FindSymbol(const std::string& name, std::string* error) const {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_.get()), name.c_str());
  if (!address) {
    if (error) *error = path_ + ": undefined symbol: " + name;
    return nullptr;
  }
  return reinterpret_cast<void*>(address);
}

}  // namespace zarno::platform
