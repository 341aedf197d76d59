// Which file stands at a path, told by the system's identity of the file (POSIX: device and
// inode number; Windows: the volume's serial number and the file index) rather than by its
// name, so that a hard link, a symbolic link or a path through ".." is known to lead to the same
// file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zarno::platform {

struct PathEntry {
  enum class Kind {
    Missing,      // nothing at the path
    RegularFile,  // an ordinary file
    Other,        // a folder, a link (when not followed), a device, a pipe, or not to be told
  };
  Kind kind = Kind::Missing;
  // Set for a RegularFile and, where the system tells it, for Other.
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool identified = false;
};

// What stands at `path` itself: a link is not followed (it is Other).
PathEntry EntryAt(const std::filesystem::path& path);
// The file `path` leads to, links followed.
PathEntry FileAt(const std::filesystem::path& path);

// Whether the two entries are one file.
inline bool SameFile(const PathEntry& a, const PathEntry& b) {
  return a.identified && b.identified && a.volume == b.volume && a.file == b.file;
}

}  // namespace zarno::platform
