#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/PrivateFileCalls.h"

namespace zarno::platform {
namespace {

[[noreturn]] void FailWithErrno(const std::string& attempted, int error) {
  throw std::runtime_error("cannot " + attempted + ": " + std::strerror(error));
}

mode_t ModeFor(FileReaders readers) {
  return readers == FileReaders::OwnerOnly ? 0600 : 0644;
}

}  // namespace

namespace private_file_calls {

std::optional<Handle> CreateNew(const std::filesystem::path& path, FileReaders readers,
                                bool leaveWhenTaken) {
  const mode_t mode = ModeFor(readers);
  // O_EXCL refuses anything at the path, a link included; O_NOFOLLOW says so twice.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST && leaveWhenTaken) return std::nullopt;
  if (fd < 0) FailWithErrno("create " + path.string(), errno);
  // The umask may have taken bits away; the mode is meant exactly.
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    FailWithErrno("set the mode of " + path.string(), error);
  }
  return fd;
}

void WriteAll(Handle handle, const std::filesystem::path& path, std::string_view content) {
  const int fd = static_cast<int>(handle);
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) FailWithErrno("write " + path.string(), errno);
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) FailWithErrno("write " + path.string(), errno);
}

void CloseWritten(Handle handle, const std::filesystem::path& path) {
  if (::close(static_cast<int>(handle)) != 0) FailWithErrno("write " + path.string(), errno);
}

void CloseQuietly(Handle handle) noexcept {
  ::close(static_cast<int>(handle));
}

void RemoveQuietly(const std::filesystem::path& path) noexcept {
  ::unlink(path.c_str());
}

void MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) FailWithErrno("write " + to.string(), errno);
}

void FailNoTemporaryName(const std::filesystem::path& file) {
  FailWithErrno("create a temporary file beside " + file.string(), EEXIST);
}

bool MakeOwnerOnlyFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) FailWithErrno("make " + folder.string(), errno);
  return false;
}

}  // namespace private_file_calls

}  // namespace zarno::platform
