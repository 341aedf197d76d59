// Reading a file together with who else may read or change it, both taken from the same open
// file, so that a file swapped between the two looks cannot pass a check of the other one.
#pragma once

#include <cstddef>
#include <string>

namespace tvx::platform {

// Who besides the file's owner has access to it.
struct FileAccessRights {
  bool groupMayRead = false;
  bool othersMayRead = false;
  bool groupMayChange = false;
  bool othersMayChange = false;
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
};

// The whole text of the regular file at `path` (a link is followed) and its access rights.
// Never waits for a writer, as opening a pipe put in the file's place would.
RegularFileContent ReadRegularFile(const std::string& path, std::size_t maxSize);

// Whether a file's mode bits say who may read and change it (POSIX); on Windows they hold only
// the read-only flag, and an access list guards the file.
bool FileModesGuardAccess();

}  // namespace tvx::platform
