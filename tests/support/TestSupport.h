// Temporary folders and environment variables that tests set for their own duration.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Environment.h"
#include "platform/FileAccess.h"
#include "platform/PrivateFiles.h"
#include "platform/TemporaryFolder.h"

namespace zarno::test {

class TemporaryFolder {
 public:
  TemporaryFolder() : path_(platform::MakeTemporaryFolder("tvx-test-")) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes `text` to `file` with `mode`. Where an access list guards files instead (Windows), a
// file the mode lets others read is made readable by everyone, any other the owner's alone.
inline void WriteFileWithMode(const std::filesystem::path& file, const std::string& text,
                              unsigned mode) {
  if (platform::FileModesGuardAccess()) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
    return;
  }
  std::filesystem::remove(file);
  platform::CreatePrivateFile(
      file, text,
      (mode & 044) != 0 ? platform::FileReaders::Everyone : platform::FileReaders::OwnerOnly);
}

// Sets (or with nullopt unsets) a variable and restores the old state at the end of scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(platform::EnvironmentValue(name_.c_str())) {
    Put(value);
  }
  ~ScopedEnvironment() { Put(old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Put(const std::optional<std::string>& value) const {
    if (value)
      platform::SetEnvironmentValue(name_.c_str(), *value);
    else
      platform::UnsetEnvironmentValue(name_.c_str());
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zarno::test
