// The client library located as the system's loader searches, in folders of the test's own with
// copies of the fake client under other names, set on the search variable while a test runs
// (LD_LIBRARY_PATH, on Windows PATH); and a client of the other bitness, which the search passes
// over and the load error names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciDriver.h"
#include "tests/db/oci/FakeClient.h"
#include "tests/support/TestSupport.h"

namespace zarno::db::oci {
namespace {

using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::StartsWith;

using namespace zarno::db::testing;
namespace fs = std::filesystem;

const std::string kProbe = LibraryFileName("tvxprobe");
const std::string kOtherProbe = LibraryFileName("tvxprobe2");

// Folders with copies of a library under the names given, or with other files under them.
class LibraryFolders {
 public:
  void Library(const std::string& folder, const std::string& name) const {
    fs::create_directories(root_.path() / folder);
    fs::copy_file(kFakeClient, root_.path() / folder / name);
  }
  void NotALibrary(const std::string& folder, const std::string& name) const {
    fs::create_directories(root_.path() / folder);
    std::ofstream(root_.path() / folder / name) << "INPUT(libother.so)\n";
  }
  // A library of the other bitness (32-bit when this program is 64-bit, and the other way).
  void OtherBitnessLibrary(const std::string& folder, const std::string& name) const {
    Library(folder, name);
    MakeOtherBitness(root_.path() / folder / name);
  }
  std::string Path(const std::string& relative) const {
    return (root_.path() / relative).make_preferred().string();
  }
  // The folders below the root given "/" separated, as the search variable lists them.
  std::string SearchList(const std::vector<std::string>& folders) const {
    std::string list;
    for (const std::string& folder : folders) {
      if (!list.empty()) list += kSearchSeparator;
      list += Path(folder);
    }
    return list;
  }

 private:
  test::TemporaryFolder root_;
};

TEST(OciLoaderSearch, locates_as_the_loader_searches_without_loading) {
  struct Case {
    const char* name;
    void (*layout)(const LibraryFolders&);
    std::vector<std::string> candidates;  // "@" stands for the root of the folders
    std::vector<std::string> searched;    // folders below the root on the search variable
    std::optional<std::string> expectedPath;
    std::string expectedFoundBy;
    std::vector<std::string> expectedOtherBitness;
  };
  const Case cases[] = {
      {"the first folder of the search variable that has the name",
       [](const LibraryFolders& f) {
         f.Library("a", kProbe);
         f.Library("b", kProbe);
       },
       {kProbe},
       {"a", "b"},
       "a/" + kProbe,
       kSearchVariable,
       {}},
      {"a file that is no library, or of the other bitness, is passed over",
       [](const LibraryFolders& f) {
         f.NotALibrary("a", kProbe);
         f.OtherBitnessLibrary("b", kProbe);
         f.Library("c", kProbe);
       },
       {kProbe},
       {"a", "b", "c"},
       "c/" + kProbe,
       kSearchVariable,
       {"b/" + kProbe}},
      {"the names in their order, each searched everywhere first",
       [](const LibraryFolders& f) {
         f.Library("a", kOtherProbe);
         f.Library("b", kProbe);
       },
       {kProbe, kOtherProbe},
       {"a", "b"},
       "b/" + kProbe,
       kSearchVariable,
       {}},
      {"a named path comes first when it exists",
       [](const LibraryFolders& f) {
         f.Library("home/lib", kOtherProbe);
         f.Library("a", kProbe);
       },
       {"@/home/lib/" + kProbe, "@/home/lib/" + kOtherProbe, kProbe},
       {"a"},
       "home/lib/" + kOtherProbe,
       "path",
       {}},
      {"nothing found, every file of the other bitness noted",
       [](const LibraryFolders& f) {
         f.NotALibrary("a", kProbe);
         f.OtherBitnessLibrary("home/lib", kProbe);
         f.OtherBitnessLibrary("b", kProbe);
       },
       {"@/home/lib/" + kProbe, kProbe},
       {"a", "b"},
       std::nullopt,
       "",
       {"home/lib/" + kProbe, "b/" + kProbe}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibraryFolders folders;
    c.layout(folders);
    std::vector<std::string> candidates;
    for (std::string candidate : c.candidates) {
      if (candidate.starts_with("@")) candidate = folders.Path(candidate.substr(2));
      candidates.push_back(candidate);
    }
    test::ScopedEnvironment path(kSearchVariable, folders.SearchList(c.searched));
    const OciLibrarySearch search = SearchOciLibrary(candidates);
    ASSERT_EQ(search.location.has_value(), c.expectedPath.has_value());
    if (search.location) {
      EXPECT_EQ(search.location->path, folders.Path(*c.expectedPath));
      EXPECT_EQ(search.location->foundBy, c.expectedFoundBy);
    }
    std::vector<std::string> otherBitness;
    for (const OtherBitnessLibrary& other : search.otherBitness) {
      otherBitness.push_back(other.path);
      EXPECT_EQ(other.ownBits, kProgramBits);
      EXPECT_EQ(other.bits, kOtherBits);
    }
    std::vector<std::string> expectedOtherBitness;
    for (const std::string& file : c.expectedOtherBitness)
      expectedOtherBitness.push_back(folders.Path(file));
    EXPECT_THAT(otherBitness, ElementsAreArray(expectedOtherBitness));
  }
}

// The loader refuses a client of the other bitness with a text of its own ("wrong ELF class",
// "not a valid Win32 application"); the error adds which client that was and what to install.
TEST(OciLoaderSearch, the_load_error_names_a_client_of_the_other_bitness) {
  if (const auto installed = LocateOciLibrary({kClientFileName})) {
    GTEST_SKIP() << "an Oracle client is installed: " << installed->path;
  }
  const LibraryFolders folders;
  folders.OtherBitnessLibrary("home/lib", kClientFileName);
  const std::string other = folders.Path("home/lib/" + kClientFileName);
  test::ScopedEnvironment path(kSearchVariable, folders.SearchList({"empty"}));
  const std::string own = std::to_string(kProgramBits) + "-bit";
  const std::string theirs = std::to_string(kOtherBits) + "-bit";

  OciDriver driver({other, kClientFileName});
  const std::string message = GeneralErrorOf([&] { driver.LogOn("scott", "tiger", "XE"); });
  EXPECT_THAT(message, StartsWith("Initialization error: the Oracle client library " +
                                  kClientFileName + " cannot be loaded (" + other + ": "));
  EXPECT_THAT(
      message,
      EndsWith("). " + other + " is a " + theirs + " Oracle client library, and this " + own +
               " program loads only a " + own + " one: install the " + own + " Oracle client"));
}

}  // namespace
}  // namespace zarno::db::oci
