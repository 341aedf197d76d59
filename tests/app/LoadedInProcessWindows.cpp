#include <windows.h>

#include "LoadedInProcess.h"

namespace tvx::app::testing {

bool IsLoadedInProcess(const std::string& path) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  // Takes no reference: nothing to release.
  return GetModuleHandleW(wide.c_str()) != nullptr;
}

}  // namespace tvx::app::testing
