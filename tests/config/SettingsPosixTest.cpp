// The settings on POSIX systems: the folders after XDG and a named pipe put in a settings
// file's place (Windows takes the folders from %APPDATA% and %ProgramData% and has no named pipes
// among its files).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/Settings.h"
#include "tests/support/TestSupport.h"

namespace zarno::config {
namespace {

using test::ScopedEnvironment;
using test::TemporaryFolder;

TEST(FindSettingsFile, default_paths_follow_the_environment) {
  const struct {
    std::optional<std::string> explicitFile, xdg, home;
    std::string expectedExplicit, expectedUser;
  } cases[] = {
      {"/x/s.ini", "/xdg", "/home/u", "/x/s.ini", "/xdg/zarno-onboarding"},
      {std::nullopt, "/xdg", "/home/u", "", "/xdg/zarno-onboarding"},
      {std::nullopt, "", "/home/u", "", "/home/u/.config/zarno-onboarding"},
      {std::nullopt, std::nullopt, "/home/u", "", "/home/u/.config/zarno-onboarding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expectedUser);
    ScopedEnvironment explicitFile("ZARNO_ONBOARDING_SETTINGS", c.explicitFile);
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnvironment home("HOME", c.home);
    const SettingsSearchPaths paths = DefaultSettingsSearchPaths();
    EXPECT_EQ(paths.explicitFile, c.expectedExplicit);
    EXPECT_EQ(paths.userFolder, c.expectedUser);
    EXPECT_EQ(paths.systemFolder, "/etc/zarno-onboarding");
  }
}

TEST(LoadSettingsFile, refuses_a_named_pipe_without_waiting_for_a_writer) {
  TemporaryFolder root;
  ASSERT_EQ(mkfifo((root / "fifo.ini").c_str(), 0600), 0);
  EXPECT_THROW(LoadSettingsFile(root / "fifo.ini"), SettingsError);  // refused, not waited on
}

// A settings file in a folder that lets others swap it is refused with the fix; a private folder
// below a sticky shared one (the tests' own temporary folders) is fine.
TEST(LoadSettingsFile, refuses_a_file_in_a_folder_others_may_change) {
  TemporaryFolder root;
  const struct {
    const char* name;
    unsigned mode;
    bool accepted;
  } cases[] = {
      {"private", 0700, true},       {"readable", 0755, true}, {"everyone-writes", 0777, false},
      {"group-writes", 0770, false}, {"sticky", 01777, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root / c.name;
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/s.ini";
    test::WriteFileWithMode(file, "[Onboarding]\nServiceAPIKey=k\n", 0600);
    ::chmod(folder.c_str(), c.mode);
    if (c.accepted) {
      EXPECT_NO_THROW(LoadSettingsFile(file));
      continue;
    }
    try {
      LoadSettingsFile(file);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(),
                  ::testing::HasSubstr("Settings file " + file + " lies in the folder " + folder +
                                       ", which other users can change; run "
                                       "\"chmod go-w " +
                                       folder + "\""));
    }
  }
}

// Files and folders of another user: only root can make them, so this runs where the tests run
// as root (CI) and is skipped elsewhere; the rule itself is tested on every system as a pure
// function (AccessControlTest).
TEST(LoadSettingsFile, refuses_a_file_another_user_owns_or_could_swap) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kOtherUser = 65534;
  TemporaryFolder root;
  const struct {
    const char* name;
    unsigned folderMode;
    bool fileForeign, folderForeign;
    const char* expected;
  } cases[] = {
      {"foreign-file", 0700, true, false, " belongs to another user; run \"sudo chown"},
      {"foreign-file-in-sticky", 01777, true, false, " belongs to another user"},
      {"foreign-folder", 0755, false, true, ", which belongs to another user; move the file"},
      // Its owner may remove what a sticky folder holds.
      {"foreign-folder-sticky", 01777, false, true, ", which belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root / c.name;
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/s.ini";
    test::WriteFileWithMode(file, "[Onboarding]\nOnboardingServiceURL=https://x.example\n", 0600);
    ::chmod(folder.c_str(), c.folderMode);
    const gid_t sameGroup = static_cast<gid_t>(-1);
    if (c.fileForeign) {
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, sameGroup), 0);
    }
    if (c.folderForeign) {
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, sameGroup), 0);
    }
    try {
      LoadSettingsFile(file);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.expected));
    }
  }
}

}  // namespace
}  // namespace zarno::config
