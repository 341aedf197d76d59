// Creating and replacing private files and making private folders, the same on every system, over
// the system's calls of PrivateFileCalls.h.
#include <optional>
#include <system_error>
#include <utility>

#include "platform/PrivateFileCalls.h"
#include "platform/PrivateFiles.h"

namespace zarno::platform {
namespace {

namespace calls = private_file_calls;

// What NewFile does when something is at its path already.
enum class WhenTaken { Fail, LeaveUnmade };

// A file made anew and written in full; removed again unless Keep() is called.
class NewFile {
 public:
  NewFile(std::filesystem::path path, FileReaders readers, WhenTaken taken = WhenTaken::Fail)
      : path_(std::move(path)),
        handle_(calls::CreateNew(path_, readers, taken == WhenTaken::LeaveUnmade)),
        made_(handle_.has_value()) {}
  ~NewFile() {
    if (handle_) calls::CloseQuietly(*handle_);
    if (made_ && !kept_) calls::RemoveQuietly(path_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(std::string_view content) {
    calls::WriteAll(*handle_, path_, content);
    calls::CloseWritten(*std::exchange(handle_, std::nullopt), path_);
  }
  void Keep() { kept_ = true; }
  bool Made() const { return made_; }

 private:
  std::filesystem::path path_;
  std::optional<calls::Handle> handle_;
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
    calls::MoveOver(temporary, file);
    replacement.Keep();
    return;
  }
  calls::FailNoTemporaryName(file);
}

bool CreatePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return false;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
  return calls::MakeOwnerOnlyFolder(folder);
}

}  // namespace zarno::platform
