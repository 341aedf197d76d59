/*
 * Finds out what stands at a path and which file it is, by opening a handle and reading the volume
 * serial number and file index behind it, so that two names of one file can be matched. Both entry
 * points go through EntryOf and differ in one flag: EntryAt looks at a link itself, FileAt at what
 * the link leads to.
 */
#include "platform/FileIdentity.h"

#include <windows.h>

namespace zarno::platform {
namespace {

// Opened for its attributes alone, sharing everything, so that a file another program holds
// open (a database) can still be looked at.
PathEntry EntryOf(const std::filesystem::path& path, DWORD flags) {
  PathEntry entry;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened at all.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Other refusals, such as access denied, do not prove the path empty, so they give Other.
    entry.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                     ? PathEntry::Kind::Missing
                     : PathEntry::Kind::Other;
    return entry;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool told = ::GetFileInformationByHandle(handle, &information) != 0;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  entry.kind = PathEntry::Kind::Other;
  if (!told) return entry;
  // A link opened by EntryAt still carries its reparse attribute and so stays Other.
  const bool plain = (information.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (plain && type == FILE_TYPE_DISK) entry.kind = PathEntry::Kind::RegularFile;
  entry.volume = information.dwVolumeSerialNumber;
  // Widened before the shift, which 32 bits could not hold: high 1 and low 5 give 0x100000005.
  entry.file =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  entry.identified = true;
  return entry;
}

}  // namespace

PathEntry EntryAt(const std::filesystem::path& path) {
  return EntryOf(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

PathEntry FileAt(const std::filesystem::path& path) {
  return EntryOf(path, 0);
}

}  // namespace zarno::platform
