// Files and folders that only their owner may change: secrets, settings, keys, reports. Every
// write goes to a file made anew with its access set at creation, never through a link.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarno::platform {

// Who besides the owner may read a file written here; nobody else may change it.
enum class FileReaders {
  OwnerOnly,  // anything secret
  Everyone,   // what holds nothing secret, a certificate for example
};

// Creates `file` with `content`, written in full and flushed to disk. Refuses when anything (a
// file, a folder, a link, even a dangling one) is already at that path. Throws
// std::runtime_error naming the file.
void CreatePrivateFile(const std::filesystem::path& file, std::string_view content,
                       FileReaders readers = FileReaders::OwnerOnly);

// Writes `content` to a file made anew beside `file` and renames it over `file`, so a reader
// sees the old file or the whole new one, never a part; a link at `file` is replaced, not
// followed. The new file has a random name (TemporaryPathBeside), made exclusively, so no file
// of another writer or user beside `file` is met. Throws std::runtime_error naming the file.
void ReplacePrivateFile(const std::filesystem::path& file, std::string_view content,
                        FileReaders readers = FileReaders::OwnerOnly);

// A name for the temporary file of ReplacePrivateFile: `file` with a random part and ".tmp"
// appended ("rep.json.3f9c0e5b7d2a4618.tmp"). How often a name already taken is drawn anew.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& file);
inline constexpr int kTemporaryNameAttempts = 16;

// Makes `folder` (and its missing parents) with access for the owner alone; a folder that
// exists keeps its access. Returns whether it made the folder. Throws std::runtime_error naming
// the folder.
bool CreatePrivateFolder(const std::filesystem::path& folder);

}  // namespace zarno::platform
