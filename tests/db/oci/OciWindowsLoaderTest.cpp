// The Windows loader's own order, which Linux does not have: the Oracle homes' bin folders first,
// then the program's folder, the system folders, the current folder and PATH. Part of
// oci_loader_search_test on Windows only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "db/drivers/oci/OciClientLocation.h"
#include "db/drivers/oci/OciDriver.h"
#include "platform/LibrarySearch.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/db/oci/ClientLayout.h"
#include "tests/support/TestSupport.h"

namespace zarno::db::oci {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

using namespace zarno::db::testing;
namespace fs = std::filesystem;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(OciWindowsLoaderSearch, oracle_home_bin_then_the_registry_homes_then_the_bare_name) {
  if (!RegisteredOracleHomes(*platform::SystemRegistry()).empty()) {
    GTEST_SKIP() << "this system registers Oracle homes";
  }
  test::ScopedEnvironment home("ORACLE_HOME", "C:\\oracle\\client");
  EXPECT_THAT(OciLibraryCandidates(), ElementsAre("C:\\oracle\\client\\bin\\oci.dll", "oci.dll"));
}

TEST(OciWindowsLoaderSearch, the_steps_come_in_the_loaders_order) {
  std::vector<std::string> names;
  for (const platform::LibrarySearchStep& step : platform::LibrarySearchSteps())
    names.push_back(step.name);
  EXPECT_THAT(names, ElementsAre("program folder", "system folder", "16-bit system folder",
                                 "Windows folder", "current folder", "PATH"));
  const std::vector<platform::LibrarySearchStep> steps = platform::LibrarySearchSteps();
  ASSERT_EQ(steps[0].folders.size(), 1u);
  EXPECT_EQ(steps[0].folders[0] + "\\", platform::ModuleFolder());
  ASSERT_EQ(steps[1].folders.size(), 1u);
  EXPECT_THAT(Lower(steps[1].folders[0]), EndsWith("\\system32"));
}

// A copy of the fake client that is removed again however the test ends.
class PlacedCopy {
 public:
  explicit PlacedCopy(fs::path file) : file_(std::move(file)) {
    fs::create_directories(file_.parent_path());
    fs::copy_file(kFakeClient, file_, fs::copy_options::overwrite_existing);
  }
  ~PlacedCopy() { Remove(); }
  PlacedCopy(const PlacedCopy&) = delete;
  PlacedCopy& operator=(const PlacedCopy&) = delete;
  void Remove() {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
  std::string Path() const { return fs::path(file_).make_preferred().string(); }

 private:
  fs::path file_;
};

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : old_(platform::CurrentDirectory()) {
    EXPECT_FALSE(platform::ChangeCurrentDirectory(folder));
  }
  ~CurrentFolder() { platform::ChangeCurrentDirectory(old_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::string old_;
};

TEST(OciWindowsLoaderSearch, the_program_folder_then_the_current_folder_then_path) {
  // A name of its own: the copy in the program folder is seen by every test program there.
  const std::string probe = LibraryFileName("tvxorderprobe");
  const test::TemporaryFolder root;
  PlacedCopy inProgramFolder(fs::path(platform::ModuleFolder()) / probe);
  PlacedCopy inCurrentFolder(root.path() / "current" / probe);
  const PlacedCopy onPath(root.path() / "path" / probe);
  const CurrentFolder current((root.path() / "current").string());
  test::ScopedEnvironment path("PATH", (root.path() / "path").string());

  const struct {
    std::string foundBy;
    std::string file;
  } expected[] = {{"program folder", inProgramFolder.Path()},
                  {"current folder", inCurrentFolder.Path()},
                  {"PATH", onPath.Path()}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.foundBy);
    const std::optional<OciLibraryLocation> located = LocateOciLibrary({probe});
    ASSERT_TRUE(located);
    EXPECT_EQ(located->foundBy, e.foundBy);
    EXPECT_EQ(Lower(fs::path(located->path).make_preferred().string()), Lower(e.file));
    if (e.foundBy == "program folder") inProgramFolder.Remove();
    if (e.foundBy == "current folder") inCurrentFolder.Remove();
  }
}

}  // namespace
}  // namespace zarno::db::oci
