/*
 * Holds the system calls for writing a file under a restricted access list and putting it in place
 * of another. The order is CreateNew, WriteAll, CloseWritten, then MoveOver: the handle shares
 * nothing, so the file cannot be moved while it is open. Failures throw with the system's message,
 * except in the two quiet calls, which ignore them so that cleaning up can go on.
 */
#include "platform/PrivateFiles.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/PrivateFileCalls.h"
#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

// Reads the thread's last error, so a caller that has taken the code aside puts it back with
// SetLastError first.
[[noreturn]] void FailWithLastError(const std::string& attempted) {
  throw std::runtime_error("cannot " + attempted + ": " + SystemErrorText(::GetLastError()));
}

std::string Named(const std::filesystem::path& path) {
  return Utf8FromWide(path.wstring());
}

HANDLE AsHandle(private_file_calls::Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

namespace private_file_calls {

std::optional<Handle> CreateNew(const std::filesystem::path& path, FileReaders readers,
                                bool leaveWhenTaken) {
  // The access list is given at creation, so the file never exists with the wider rights its
  // folder might pass on. The descriptor must outlive the create call, since attributes only
  // points to it.
  const SecurityDescriptor descriptor = PrivateDescriptor(readers, false);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  // CREATE_NEW refuses anything at the path, a link included.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A taken name is an ordinary answer when the caller asked for that, and can be followed by
    // another name.
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && leaveWhenTaken)
      return std::nullopt;
    ::SetLastError(error);
    FailWithLastError("create " + Named(path));
  }
  return reinterpret_cast<Handle>(handle);
}

void WriteAll(Handle handle, const std::filesystem::path& path, std::string_view content) {
  while (!content.empty()) {
    DWORD written = 0;
    // At most 1 MiB goes into one call, which also keeps the size within a DWORD: 2.5 MiB takes
    // chunks of 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
    if (!::WriteFile(AsHandle(handle), content.data(), chunk, &written, nullptr))
      FailWithLastError("write " + Named(path));
    // Moves on by what was really written, which may be less than the chunk.
    content.remove_prefix(written);
  }
  // Flushed before the file can be moved into place, so that the final name does not come to stand
  // for content still in the cache. Empty content skips the loop but is flushed too.
  if (!::FlushFileBuffers(AsHandle(handle))) FailWithLastError("write " + Named(path));
}

void CloseWritten(Handle handle, const std::filesystem::path& path) {
  if (!::CloseHandle(AsHandle(handle))) FailWithLastError("write " + Named(path));
}

void CloseQuietly(Handle handle) noexcept {
  ::CloseHandle(AsHandle(handle));
}

void RemoveQuietly(const std::filesystem::path& path) noexcept {
  ::DeleteFileW(path.c_str());
}

// Another writer replacing `to` at the same moment makes the system refuse for a moment (access
// denied, a sharing violation), so that is tried again, boundedly.
void MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Fifty attempts have 49 pauses of 10 ms between them, so a lasting refusal is reported after
  // roughly half a second; other errors are reported at once.
  constexpr int kAttempts = 50;
  constexpr DWORD kPauseMs = 10;
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return;
    const DWORD error = ::GetLastError();
    if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
      FailWithLastError("write " + Named(to));
    ::Sleep(kPauseMs);
    ::SetLastError(error);
  }
}

// No system call has just failed here, so the error code is set by hand to give the message its
// reason.
void FailNoTemporaryName(const std::filesystem::path& file) {
  ::SetLastError(ERROR_FILE_EXISTS);
  FailWithLastError("create a temporary file beside " + Named(file));
}

// True means this call made the folder. False means the name was taken already, and what stands
// there keeps its own access list.
bool MakeOwnerOnlyFolder(const std::filesystem::path& folder) {
  const SecurityDescriptor descriptor = PrivateDescriptor(FileReaders::OwnerOnly, true);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  if (::CreateDirectoryW(folder.c_str(), &attributes)) return true;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) FailWithLastError("make " + Named(folder));
  return false;
}

}  // namespace private_file_calls

}  // namespace zarno::platform
