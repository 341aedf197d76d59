// The private-file writer and the reader that gives a file's access rights with its text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/PrivateFiles.h"
#include "tests/support/TestSupport.h"

namespace zarno::platform {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;
using ::testing::HasSubstr;

mode_t ModeOf(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  return error ? 0 : static_cast<mode_t>(status.permissions() & fs::perms::mask);
}

// Where file modes do not guard access (Windows), what they would show is not checked; the
// access list is, through what the reader finds.
bool ModesGuard() {
  return FileModesGuardAccess();
}

// The names in a folder.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A symbolic link, or false where the system makes none (Wine).
bool MadeLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

std::string TextOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets the umask for the scope, so that the writer's modes are seen not to depend on it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

TEST(PrivateFiles, write_exactly_the_mode_whatever_the_umask) {
  const struct {
    mode_t umask;
    FileReaders readers;
    mode_t expected;
  } cases[] = {
      {0, FileReaders::OwnerOnly, 0600},
      {022, FileReaders::OwnerOnly, 0600},
      {077, FileReaders::Everyone, 0644},
      {0, FileReaders::Everyone, 0644},
  };
  TemporaryFolder folder;
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(number);
    const ScopedUmask umask(c.umask);
    const fs::path created = folder.path() / ("created" + std::to_string(number));
    const fs::path replaced = folder.path() / ("replaced" + std::to_string(number++));
    CreatePrivateFile(created, "secret\n", c.readers);
    ReplacePrivateFile(replaced, "secret\n", c.readers);
    for (const fs::path& file : {created, replaced}) {
      if (ModesGuard()) {
        EXPECT_EQ(ModeOf(file), c.expected) << file;
      }
      EXPECT_EQ(TextOf(file), "secret\n");
      const RegularFileContent read = ReadRegularFile(file.string(), 100);
      EXPECT_EQ(read.rights.othersMayRead, c.readers == FileReaders::Everyone) << file;
      EXPECT_FALSE(read.rights.groupMayChange || read.rights.othersMayChange) << file;
    }
  }
}

TEST(PrivateFiles, create_refuses_anything_already_there) {
  TemporaryFolder folder;
  const fs::path existing = folder.path() / "existing";
  std::ofstream(existing) << "old";
  const fs::path target = folder.path() / "target";
  std::ofstream(target) << "target";
  const fs::path link = folder.path() / "link";
  const fs::path dangling = folder.path() / "dangling";
  const bool links = MadeLink(target, link) && MadeLink(folder.path() / "nowhere", dangling);
  const fs::path subfolder = folder.path() / "folder";
  fs::create_directory(subfolder);

  std::vector<fs::path> taken{existing, subfolder};
  if (links) taken.insert(taken.end(), {link, dangling});
  for (const fs::path& path : taken) {
    SCOPED_TRACE(path);
    try {
      CreatePrivateFile(path, "new");
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot create " + path.string()));
    }
  }
  EXPECT_EQ(TextOf(existing), "old");
  EXPECT_EQ(TextOf(target), "target");
  if (links) {
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(dangling));
  }
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
  EXPECT_TRUE(fs::is_directory(subfolder));
}

TEST(PrivateFiles, replace_takes_the_files_place_and_never_follows_a_link) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "settings.ini";
  std::ofstream(file) << "old";
  fs::permissions(file, static_cast<fs::perms>(0666));
  ReplacePrivateFile(file, "new");
  EXPECT_EQ(TextOf(file), "new");
  if (ModesGuard()) {
    EXPECT_EQ(ModeOf(file), 0600u);
  }

  // A link in the file's place is replaced by the file; what it pointed at stays as it was.
  const fs::path target = folder.path() / "elsewhere";
  std::ofstream(target) << "elsewhere";
  const fs::path link = folder.path() / "link.ini";
  if (MadeLink(target, link)) {
    ReplacePrivateFile(link, "new");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(TextOf(link), "new");
    EXPECT_EQ(TextOf(target), "elsewhere");
  }

  // A file beside it with a name a writer might pick (someone's own "settings.ini.new", or one
  // planted by another user in a shared folder) is left alone; nothing temporary stays.
  std::ofstream(file.string() + ".new") << "someone else's";
  ReplacePrivateFile(file, "newer");
  EXPECT_EQ(TextOf(file), "newer");
  EXPECT_EQ(TextOf(file.string() + ".new"), "someone else's");
  std::set<std::string> expected{"elsewhere", "settings.ini", "settings.ini.new"};
  if (fs::exists(link)) expected.insert("link.ini");
  EXPECT_EQ(Entries(folder.path()), expected);
}

TEST(PrivateFiles, the_temporary_file_has_a_random_name_beside_the_file) {
  const fs::path file = fs::path("folder") / "rep.json";
  const fs::path first = TemporaryPathBeside(file);
  const fs::path second = TemporaryPathBeside(file);
  EXPECT_NE(first, second);
  for (const fs::path& temporary : {first, second}) {
    SCOPED_TRACE(temporary);
    EXPECT_EQ(temporary.parent_path(), file.parent_path());
    const std::string name = temporary.filename().string();
    ASSERT_EQ(name.size(), std::string("rep.json.").size() + 16 + std::string(".tmp").size());
    EXPECT_TRUE(name.starts_with("rep.json.") && name.ends_with(".tmp"));
  }
}

TEST(PrivateFiles, two_writers_of_one_file_never_meet) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "rep.json";
  std::atomic<int> failures{0};
  const auto writer = [&](const std::string& content) {
    for (int i = 0; i < 40; ++i) {
      try {
        ReplacePrivateFile(file, content);
      } catch (const std::runtime_error&) {
        ++failures;
      }
    }
  };
  std::thread one(writer, "one");
  std::thread two(writer, "two");
  one.join();
  two.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = TextOf(file);
  EXPECT_TRUE(text == "one" || text == "two") << text;
  EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"rep.json"}));
}

TEST(PrivateFiles, failures_name_the_file_and_leave_nothing_behind) {
  TemporaryFolder folder;
  const fs::path missing = folder.path() / "missing" / "file";
  for (const auto write : {&CreatePrivateFile, &ReplacePrivateFile}) {
    try {
      write(missing, "x", FileReaders::OwnerOnly);
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(missing.string()));
    }
  }
  // A folder in the file's place cannot be replaced; the temporary file goes again.
  const fs::path subfolder = folder.path() / "folder";
  fs::create_directory(subfolder);
  EXPECT_THROW(ReplacePrivateFile(subfolder, "x"), std::runtime_error);
  EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"folder"}));
}

TEST(PrivateFiles, create_private_folder_makes_it_for_the_owner_alone) {
  TemporaryFolder folder;
  const ScopedUmask umask(0);
  const fs::path made = folder.path() / "a" / "b";
  EXPECT_TRUE(CreatePrivateFolder(made));
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_FALSE(CreatePrivateFolder(made));
  if (!ModesGuard()) return;
  EXPECT_EQ(ModeOf(made), 0700u);
  // One that exists keeps its access.
  fs::permissions(made, static_cast<fs::perms>(0750));
  EXPECT_FALSE(CreatePrivateFolder(made));
  EXPECT_EQ(ModeOf(made), 0750u);
}

TEST(FileAccess, read_regular_file_gives_the_text_and_who_else_has_access) {
  if (!ModesGuard()) GTEST_SKIP() << "the cases are file modes, which do not guard access here";
  const struct {
    mode_t mode;
    FileAccessRights rights;
  } cases[] = {
      {0600, {}},
      {0640, {.groupMayRead = true}},
      {0604, {.othersMayRead = true}},
      {0620, {.groupMayChange = true}},
      {0602, {.othersMayChange = true}},
      {0666, {true, true, true, true}},
  };
  TemporaryFolder folder;
  const fs::path file = folder.path() / "file.ini";
  std::ofstream(file) << "[Onboarding]\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::permissions(file, static_cast<fs::perms>(c.mode));
    const RegularFileContent content = ReadRegularFile(file.string(), 100);
    ASSERT_EQ(content.outcome, RegularFileContent::Outcome::Read);
    EXPECT_EQ(content.text, "[Onboarding]\n");
    EXPECT_EQ(content.rights.groupMayRead, c.rights.groupMayRead);
    EXPECT_EQ(content.rights.othersMayRead, c.rights.othersMayRead);
    EXPECT_EQ(content.rights.groupMayChange, c.rights.groupMayChange);
    EXPECT_EQ(content.rights.othersMayChange, c.rights.othersMayChange);
  }
}

TEST(FileAccess, read_regular_file_tells_why_it_cannot) {
  using Outcome = RegularFileContent::Outcome;
  TemporaryFolder folder;
  const RegularFileContent missing = ReadRegularFile(folder / "missing", 100);
  EXPECT_EQ(missing.outcome, Outcome::CannotOpen);
  EXPECT_FALSE(missing.systemText.empty());  // the system's own text, in its language
  EXPECT_EQ(ReadRegularFile(folder.path().string(), 100).outcome, Outcome::NotRegularFile);
  std::ofstream(folder / "large") << std::string(101, 'x');
  EXPECT_EQ(ReadRegularFile(folder / "large", 100).outcome, Outcome::TooLarge);
  EXPECT_EQ(ReadRegularFile(folder / "large", 101).outcome, Outcome::Read);
}

}  // namespace
}  // namespace zarno::platform
