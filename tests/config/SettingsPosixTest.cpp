// The settings on POSIX systems: the folders after XDG and a named pipe put in a settings
// file's place (Windows takes the folders from %APPDATA% and %ProgramData% and has no named pipes
// among its files).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/Settings.h"
#include "tests/support/TestSupport.h"

namespace tvx::config {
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

}  // namespace
}  // namespace tvx::config
