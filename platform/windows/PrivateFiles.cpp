#include "platform/PrivateFiles.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace tvx::platform {
namespace {

[[noreturn]] void FailWithLastError(const std::string& attempted) {
  throw std::runtime_error("cannot " + attempted + ": " + SystemErrorText(::GetLastError()));
}

std::string Named(const std::filesystem::path& path) {
  return Utf8FromWide(path.wstring());
}

// What NewFile does when something is at its path already.
enum class WhenTaken { Fail, LeaveUnmade };

// A file made anew with its access list set at creation, written in full; removed again unless
// Keep() is called.
class NewFile {
 public:
  NewFile(std::filesystem::path path, FileReaders readers, WhenTaken taken = WhenTaken::Fail)
      : path_(std::move(path)) {
    const SecurityDescriptor descriptor = PrivateDescriptor(readers, false);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    // CREATE_NEW refuses anything at the path, a link included.
    handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) &&
          taken == WhenTaken::LeaveUnmade)
        return;
      ::SetLastError(error);
      FailWithLastError("create " + Named(path_));
    }
    made_ = true;
  }
  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (made_ && !kept_) ::DeleteFileW(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(std::string_view content) {
    while (!content.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
      if (!::WriteFile(handle_, content.data(), chunk, &written, nullptr))
        FailWithLastError("write " + Named(path_));
      content.remove_prefix(written);
    }
    if (!::FlushFileBuffers(handle_)) FailWithLastError("write " + Named(path_));
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) FailWithLastError("write " + Named(path_));
  }
  void Keep() { kept_ = true; }
  bool Made() const { return made_; }

 private:
  std::filesystem::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool made_ = false;
  bool kept_ = false;
};

// Renames `from` over `to`. Another writer replacing `to` at the same moment makes the system
// refuse for a moment (access denied, a sharing violation), so that is tried again, boundedly.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  constexpr int kAttempts = 50;
  constexpr DWORD kPauseMs = 10;
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = ::GetLastError();
    if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
      return false;
    ::Sleep(kPauseMs);
    ::SetLastError(error);
  }
}

}  // namespace

void CreatePrivateFile(const std::filesystem::path& file, std::string_view content,
                       FileReaders readers) {
  NewFile created(file, readers);
  created.Write(content);
  created.Keep();
}

void ReplacePrivateFile(const std::filesystem::path& file, std::string_view content,
                        FileReaders readers) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::filesystem::path temporary = TemporaryPathBeside(file);
    NewFile replacement(temporary, readers, WhenTaken::LeaveUnmade);
    if (!replacement.Made()) continue;  // someone else's file; never touched
    replacement.Write(content);
    if (!MoveOver(temporary, file)) FailWithLastError("write " + Named(file));
    replacement.Keep();
    return;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  FailWithLastError("create a temporary file beside " + Named(file));
}

bool CreatePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return false;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
  const SecurityDescriptor descriptor = PrivateDescriptor(FileReaders::OwnerOnly, true);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  if (::CreateDirectoryW(folder.c_str(), &attributes)) return true;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) FailWithLastError("make " + Named(folder));
  return false;
}

}  // namespace tvx::platform
