/*
 * Builds the ordered list of places to look for a library, from the program's folder to the
 * entries of PATH, and tells whether a library is already loaded in this process. A step whose
 * folder cannot be found stays in the list with no folders, so the order and number of steps do
 * not change.
 */
#include "platform/LibrarySearch.h"

#include <windows.h>

#include <string_view>

#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {

namespace {

// A folder that one of the system's calls fills in ("" when it fails).
template <typename Call>
std::string SystemFolder(Call call) {
  wchar_t buffer[MAX_PATH + 1] = {};
  // On success the length leaves out the closing null; when the buffer is too small it is the size
  // needed, which is above MAX_PATH and so gives "".
  const UINT length = call(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return Utf8FromWide(std::wstring_view(buffer, length));
}

std::vector<std::string> Present(std::string folder) {
  if (folder.empty()) return {};
  return {std::move(folder)};
}

}  // namespace

std::vector<LibrarySearchStep> LibrarySearchSteps() {
  std::string programFolder = ModuleFolder();
  if (!programFolder.empty()) programFolder.pop_back();  // without its separator
  const std::string windowsFolder = SystemFolder(::GetWindowsDirectoryW);
  LibrarySearchStep path{"PATH", {}, ""};
  if (const std::optional<std::string> value = EnvironmentValue("PATH")) {
    // The views point into *value, so each folder is copied into the step: "C:\a;;D:\b" gives
    // "C:\a" and "D:\b".
    std::string_view folders(*value);
    while (!folders.empty()) {
      const std::size_t end = folders.find(';');
      // An empty entry names no folder (the current folder has a step of its own).
      if (const std::string_view folder = folders.substr(0, end); !folder.empty())
        path.folders.emplace_back(folder);
      // The last entry has no semicolon and was taken whole; going on would make end + 1 wrap to 0
      // and loop forever.
      if (end == std::string_view::npos) break;
      folders.remove_prefix(end + 1);
    }
  }
  return {{"program folder", Present(std::move(programFolder)), ""},
          {"system folder", Present(SystemFolder(::GetSystemDirectoryW)), ""},
          {"16-bit system folder", Present(windowsFolder.empty() ? "" : windowsFolder + "\\System"),
           ""},
          {"Windows folder", Present(windowsFolder), ""},
          {"current folder", Present(CurrentDirectory()), ""},
          std::move(path)};
}

bool IsLibraryLoaded(const std::string& path) {
  // This only looks the module up: it neither loads it nor adds a reference to it.
  return ::GetModuleHandleW(WideFromUtf8(path).c_str()) != nullptr;
}

}  // namespace zarno::platform
