#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <cerrno>

namespace zarno::platform {
namespace {

PathEntry EntryOf(int result, const struct stat& status) {
  PathEntry entry;
  if (result != 0) {
    entry.kind =
        errno == ENOENT || errno == ENOTDIR ? PathEntry::Kind::Missing : PathEntry::Kind::Other;
    return entry;
  }
  entry.kind = S_ISREG(status.st_mode) ? PathEntry::Kind::RegularFile : PathEntry::Kind::Other;
  entry.volume = static_cast<std::uint64_t>(status.st_dev);
  entry.file = static_cast<std::uint64_t>(status.st_ino);
  entry.identified = true;
  return entry;
}

}  // namespace

PathEntry EntryAt(const std::filesystem::path& path) {
  struct stat status {};
  const int result = ::lstat(path.c_str(), &status);
  return EntryOf(result, status);
}

PathEntry FileAt(const std::filesystem::path& path) {
  struct stat status {};
  const int result = ::stat(path.c_str(), &status);
  return EntryOf(result, status);
}

}  // namespace zarno::platform
