// Reading a file together with who else may read or change it, both taken from the same open
// file, so that a file swapped between the two looks cannot pass a check of the other one.
#pragma once

#include <cstddef>
#include <string>

namespace zarno::platform {

// Who besides the file's owner has access to it.
struct FileAccessRights {
  bool groupMayRead = false;
  bool othersMayRead = false;
  bool groupMayChange = false;
  bool othersMayChange = false;
};

// Whether someone besides the user (and root, on Windows the system's own accounts) could put
// another file in a file's place: as its owner, or through a folder on its path.
struct SwapExposure {
  enum class Kind {
    None,
    FileOwner,         // the file belongs to someone else
    FolderOwner,       // a folder on its path belongs to someone else
    FolderChangeable,  // others may add, remove or rename entries of a folder on its path
  };
  Kind kind = Kind::None;
  std::size_t level = 0;  // which folder, counted from the first one the rule was given
  std::string folder;     // that folder's path, where the file was read
};

struct RegularFileContent {
  enum class Outcome {
    Read,            // text and rights are the file's
    CannotOpen,      // systemText says why
    NotRegularFile,  // a folder, a device, a pipe...
    TooLarge,        // longer than the limit given
    CannotRead,      // systemText says why
  };
  Outcome outcome = Outcome::Read;
  std::string systemText;
  std::string text;
  FileAccessRights rights;
  // Where the opened file lies, links and "." and ".." resolved; "" when the system cannot say.
  std::string resolvedPath;
  // Who could have swapped the file, judged on the opened file and the folders of resolvedPath.
  SwapExposure swap;
};

// The whole text of the regular file at `path` (a link is followed) and its access rights.
// Never waits for a writer, as opening a pipe put in the file's place would.
RegularFileContent ReadRegularFile(const std::string& path, std::size_t maxSize);

// Whether someone besides the user (and root, on Windows the system's own accounts) owns
// `folder` or may add, remove or rename what it holds (a link to a folder is followed). Throws
// std::runtime_error naming the folder when it cannot be looked at.
bool OthersMayChangeFolder(const std::string& folder);

// Whether a file's mode bits say who may read and change it (POSIX); on Windows they hold only
// the read-only flag, and an access list guards the file.
bool FileModesGuardAccess();

}  // namespace zarno::platform
