#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AccessControl.h"

namespace zarno::platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

RegularFileContent Failure(RegularFileContent::Outcome outcome, int error = 0) {
  RegularFileContent result;
  result.outcome = outcome;
  if (error != 0) result.systemText = std::strerror(error);
  return result;
}

// The path of the file open as `fd`, as the system found it when opening.
std::string OpenedFilePath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  // A file removed since it was opened is shown with " (deleted)": no path to judge.
  if (target.front() != '/' || target.ends_with(" (deleted)")) return {};
  return target;
}

PathEntryStatus StatusOf(const struct stat& info) {
  PathEntryStatus status;
  status.ownedByUserOrRoot = info.st_uid == 0 || info.st_uid == ::geteuid();
  status.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  status.sticky = (info.st_mode & S_ISVTX) != 0;
  return status;
}

// The folders of `resolvedPath` from the root down, then the opened file itself. A folder that
// cannot be looked at counts as one others may change: the file cannot be shown to be safe.
SwapExposure SwapExposureOf(const std::string& resolvedPath, const struct stat& file) {
  std::vector<PathEntryStatus> path;
  std::vector<std::string> folders;
  const std::filesystem::path resolved(resolvedPath);
  std::filesystem::path folder;
  for (auto part = resolved.begin(); part != resolved.end(); ++part) {
    if (std::next(part) == resolved.end()) break;  // the file's own name
    folder /= *part;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
      path.push_back(StatusOf(info));
    } else {
      path.push_back({.ownedByUserOrRoot = false});
    }
    folders.push_back(folder.string());
  }
  path.push_back(StatusOf(file));
  SwapExposure exposure = SwapExposureOfPath(path);
  if (exposure.kind == SwapExposure::Kind::FolderOwner ||
      exposure.kind == SwapExposure::Kind::FolderChangeable)
    exposure.folder = folders[exposure.level];
  return exposure;
}

}  // namespace

RegularFileContent ReadRegularFile(const std::string& path, std::size_t maxSize) {
  using Outcome = RegularFileContent::Outcome;
  // O_NONBLOCK: opening a FIFO put in the file's place must not wait for a writer; it is refused
  // below as not a regular file. Reads of a regular file do not heed the flag.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int fd = file.get();
  if (fd < 0) return Failure(Outcome::CannotOpen, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Failure(Outcome::NotRegularFile);
  RegularFileContent result;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Failure(Outcome::CannotRead, errno);
    }
    if (count == 0) break;
    result.text.append(buffer, static_cast<std::size_t>(count));
    if (result.text.size() > maxSize) return Failure(Outcome::TooLarge);
  }
  result.rights.groupMayRead = (info.st_mode & S_IRGRP) != 0;
  result.rights.othersMayRead = (info.st_mode & S_IROTH) != 0;
  result.rights.groupMayChange = (info.st_mode & S_IWGRP) != 0;
  result.rights.othersMayChange = (info.st_mode & S_IWOTH) != 0;
  result.resolvedPath = OpenedFilePath(fd);
  std::error_code error;
  const std::string judged = !result.resolvedPath.empty()
                                 ? result.resolvedPath
                                 : std::filesystem::canonical(path, error).string();
  result.swap = SwapExposureOf(judged, info);
  return result;
}

bool OthersMayChangeFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    throw std::runtime_error("cannot look at " + folder + ": " + std::strerror(errno));
  const PathEntryStatus status = StatusOf(info);
  return !status.ownedByUserOrRoot || status.othersMayWrite;
}

bool FileModesGuardAccess() {
  return true;
}

}  // namespace zarno::platform
