#include "platform/FileAccess.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/AccessControl.h"
#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

RegularFileContent Failure(RegularFileContent::Outcome outcome, unsigned long error = 0) {
  RegularFileContent result;
  result.outcome = outcome;
  if (error != 0) result.systemText = SystemErrorText(error);
  return result;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The file's owner and its folder (owner and access list) by the swap rule; a folder whose access
// list cannot be read cannot be shown to be safe and counts as one others may change.
SwapExposure SwapExposureOf(HANDLE file, const std::vector<AccessEntry>& fileEntries,
                            bool fileHasList, const std::string& resolvedPath) {
  const std::filesystem::path folderPath =
      std::filesystem::path(WideFromUtf8(resolvedPath)).parent_path();
  const FileHandle folder(::CreateFileW(
      folderPath.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const SecuredEntry fileEntry{OwnerKindOf(file), fileEntries, fileHasList};
  SwapExposure exposure;
  if (folder.get() == INVALID_HANDLE_VALUE) {
    const AccessEntry everyone{Trustee::Other, true, true, true};
    exposure = SwapExposureOfWindowsFile(fileEntry, {OwnerKind::User, {&everyone, 1}, true});
  } else {
    bool folderHasList = true;
    const std::vector<AccessEntry> folderEntries =
        AccessEntriesOf(folder.get(), &folderHasList, /*folder=*/true);
    exposure = SwapExposureOfWindowsFile(fileEntry,
                                         {OwnerKindOf(folder.get()), folderEntries, folderHasList});
  }
  if (exposure.kind != SwapExposure::Kind::None && exposure.kind != SwapExposure::Kind::FileOwner)
    exposure.folder = Utf8FromWide(folderPath.wstring());
  return exposure;
}

}  // namespace

RegularFileContent ReadRegularFile(const std::string& path, std::size_t maxSize) {
  using Outcome = RegularFileContent::Outcome;
  // READ_CONTROL: the access list is read from the same open file as the text.
  const FileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened this way; it is no regular file.
    if (error == ERROR_ACCESS_DENIED &&
        (::GetFileAttributesW(WideFromUtf8(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        ::GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES)
      return Failure(Outcome::NotRegularFile);
    return Failure(Outcome::CannotOpen, error);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return Failure(Outcome::NotRegularFile);
  RegularFileContent result;
  char buffer[8192];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr))
      return Failure(Outcome::CannotRead, ::GetLastError());
    if (count == 0) break;
    result.text.append(buffer, count);
    if (result.text.size() > maxSize) return Failure(Outcome::TooLarge);
  }
  bool hasAccessList = true;
  const std::vector<AccessEntry> entries = AccessEntriesOf(file.get(), &hasAccessList);
  result.rights = RightsFromAccessEntries(entries, hasAccessList);
  // The path of the opened file, whatever "..", links or short names the given text holds.
  wchar_t resolved[1024];
  const DWORD length =
      ::GetFinalPathNameByHandleW(file.get(), resolved, 1024, FILE_NAME_NORMALIZED);
  if (length > 0 && length < 1024) {
    std::wstring_view view(resolved, length);
    if (view.starts_with(L"\\\\?\\")) view.remove_prefix(4);
    result.resolvedPath = Utf8FromWide(view);
  }
  if (!result.resolvedPath.empty())
    result.swap = SwapExposureOf(file.get(), entries, hasAccessList, result.resolvedPath);
  return result;
}

bool OthersMayChangeFolder(const std::string& folder) {
  const FileHandle handle(::CreateFileW(WideFromUtf8(folder).c_str(), READ_CONTROL,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot look at " + folder + ": " + SystemErrorText(::GetLastError()));
  bool hasAccessList = true;
  const std::vector<AccessEntry> entries =
      AccessEntriesOf(handle.get(), &hasAccessList, /*folder=*/true);
  const FileAccessRights rights = RightsFromAccessEntries(entries, hasAccessList);
  return OwnerKindOf(handle.get()) == OwnerKind::Other || rights.groupMayChange ||
         rights.othersMayChange;
}

bool FileModesGuardAccess() {
  return false;
}

}  // namespace zarno::platform
