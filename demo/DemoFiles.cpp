#include "demo/DemoFiles.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvx::demo {
namespace {

[[noreturn]] void FailWithErrno(const std::string& attempted, int error) {
  throw std::runtime_error("cannot " + attempted + ": " + std::strerror(error));
}

// Closes the descriptor; removes the temporary file unless the rename took it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Open(mode_t mode) {
    ::unlink(path_.c_str());  // a leftover of an interrupted write
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) FailWithErrno("create " + path_.string(), errno);
    // The umask may have taken bits away; the mode is meant exactly.
    if (::fchmod(fd_, mode) != 0) FailWithErrno("set the mode of " + path_.string(), errno);
  }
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
  void RenameTo(const std::filesystem::path& file) {
    if (::rename(path_.c_str(), file.c_str()) != 0) FailWithErrno("write " + file.string(), errno);
    kept_ = true;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  TemporaryFile temporary(file.string() + ".new");
  temporary.Open(mode);
  temporary.Write(content);
  temporary.RenameTo(file);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RandomText(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Bytes at or above the largest multiple of the alphabet's size are skipped, so every
  // character is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string text;
  while (text.size() < length) {
    unsigned char bytes[64];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
      throw std::runtime_error("cannot read the system's random source");
    for (unsigned char byte : bytes)
      if (byte < kLimit && text.size() < length) text += kAlphabet[byte % kAlphabet.size()];
  }
  return text;
}

}  // namespace tvx::demo
