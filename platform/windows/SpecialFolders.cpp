/*
 * Turns two folder ids into the paths of the user's and the public documents folders, with an
 * environment variable taking precedence over the shell's answer. An unknown id, a folder not
 * found and one that could not be made all give "".
 */
#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "platform/SpecialFolders.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

// The known folder's path; $name overrides it when set and not empty, as on Linux.
std::string KnownFolder(const KNOWNFOLDERID& id, const wchar_t* overrideName) {
  if (const wchar_t* overridden = ::_wgetenv(overrideName); overridden && *overridden)
    return Utf8FromWide(overridden);
  // The shell allocates this, and it is freed even after a failure; CoTaskMemFree accepts null.
  wchar_t* path = nullptr;
  std::string result;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path)
    result = Utf8FromWide(path);
  ::CoTaskMemFree(path);
  return result;
}

}  // namespace

std::string SpecialFolderPath(int folderId, bool create) {
  std::string path;
  switch (folderId) {
    case kFolderPersonal:
      path = KnownFolder(FOLDERID_Documents, L"ZARNO_DOCUMENTS_DIR");
      break;
    case kFolderCommonDocuments:
      path = KnownFolder(FOLDERID_PublicDocuments, L"ZARNO_COMMON_DOCUMENTS_DIR");
      break;
    default:
      return {};
  }
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // The trimming stops at three characters so that a root keeps its separator: "D:\Docs\" becomes
  // "D:\Docs", but "C:\" stays.
  if (path.empty()) return {};
  if (create) {
    const std::filesystem::path folder(WideFromUtf8(path));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result decides, not the error of the creation: a folder that was there already is fine,
    // a file in its place is not.
    if (!std::filesystem::is_directory(folder, error)) return {};
  }
  return path;
}

}  // namespace zarno::platform
