#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tvx::platform {
namespace {

[[noreturn]] void FailWithErrno(const std::string& attempted, int error) {
  throw std::runtime_error("cannot " + attempted + ": " + std::strerror(error));
}

mode_t ModeFor(FileReaders readers) {
  return readers == FileReaders::OwnerOnly ? 0600 : 0644;
}

// What NewFile does when something is at its path already.
enum class WhenTaken { Fail, LeaveUnmade };

// A file made anew and written in full; removed again unless Keep() is called.
class NewFile {
 public:
  NewFile(std::filesystem::path path, FileReaders readers, WhenTaken taken = WhenTaken::Fail)
      : path_(std::move(path)) {
    const mode_t mode = ModeFor(readers);
    // O_EXCL refuses anything at the path, a link included; O_NOFOLLOW says so twice.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && errno == EEXIST && taken == WhenTaken::LeaveUnmade) return;
    if (fd_ < 0) FailWithErrno("create " + path_.string(), errno);
    made_ = true;
    // The umask may have taken bits away; the mode is meant exactly.
    if (::fchmod(fd_, mode) != 0) FailWithErrno("set the mode of " + path_.string(), errno);
  }
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_ && !kept_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(std::string_view content) {
    while (!content.empty()) {
      const ssize_t written = ::write(fd_, content.data(), content.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) FailWithErrno("write " + path_.string(), errno);
      content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd_) != 0) FailWithErrno("write " + path_.string(), errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) FailWithErrno("write " + path_.string(), errno);
  }
  void Keep() { kept_ = true; }
  bool Made() const { return made_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool made_ = false;
  bool kept_ = false;
};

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
    if (::rename(temporary.c_str(), file.c_str()) != 0)
      FailWithErrno("write " + file.string(), errno);
    replacement.Keep();
    return;
  }
  FailWithErrno("create a temporary file beside " + file.string(), EEXIST);
}

bool CreatePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return false;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) FailWithErrno("make " + folder.string(), errno);
  return false;
}

}  // namespace tvx::platform
