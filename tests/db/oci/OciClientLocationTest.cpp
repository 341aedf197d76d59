// The client library found through the loader's search: this program starts with
// LD_LIBRARY_PATH naming a folder that holds the fake client only as libclntsh.so.19.1, as an
// Instant Client ZIP up to 12.2 has it. The loader reads LD_LIBRARY_PATH only at the start, so
// the search of the locating code is tested in folders of its own, set while the test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciDriver.h"
#include "tests/support/TestSupport.h"

namespace tvx::db::oci {
namespace {

namespace fs = std::filesystem;

const std::string kVersionedClient = TVX_VERSIONED_CLIENT;

TEST(OciLoaderSearch, the_process_client_loads_a_versioned_name_found_by_the_loader) {
  test::ScopedEnvironment noHome("ORACLE_HOME", std::nullopt);
  if (const auto installed = LocateOciLibrary({"libclntsh.so"})) {
    GTEST_SKIP() << "an Oracle client is installed: " << installed->path;
  }
  const std::optional<OciLibraryLocation> located = LocateOciLibrary();
  ASSERT_TRUE(located);
  EXPECT_EQ(located->candidate, "libclntsh.so.19.1");
  EXPECT_EQ(located->path, kVersionedClient);
  EXPECT_EQ(located->foundBy, "LD_LIBRARY_PATH");
  EXPECT_EQ(located->Folder(), fs::path(kVersionedClient).parent_path().string());

  OciDriver driver;
  auto connection = driver.LogOn("scott", "tiger", "XE");
  connection->LogOff();
}

// Folders with copies of a library under the names given, or with other files under them.
class LibraryFolders {
 public:
  void Library(const std::string& folder, const std::string& name) const {
    fs::create_directories(root_.path() / folder);
    fs::copy_file(kVersionedClient, root_.path() / folder / name);
  }
  void NotALibrary(const std::string& folder, const std::string& name) const {
    fs::create_directories(root_.path() / folder);
    std::ofstream(root_.path() / folder / name) << "INPUT(libother.so)\n";
  }
  // A library of the other class (32 bit when this program is 64 bit, and the other way).
  void OtherClassLibrary(const std::string& folder, const std::string& name) const {
    Library(folder, name);
    std::fstream file(root_.path() / folder / name,
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(4);
    const char elfClass = static_cast<char>(file.get());
    file.seekp(4);
    file.put(elfClass == 2 ? 1 : 2);
  }
  std::string Path(const std::string& relative) const { return (root_.path() / relative).string(); }

 private:
  test::TemporaryFolder root_;
};

TEST(OciLoaderSearch, locates_as_the_loader_searches_without_loading) {
  struct Case {
    const char* name;
    void (*layout)(const LibraryFolders&);
    std::vector<std::string> candidates;  // "@" stands for the root of the folders
    std::string libraryPath;              // folders below the root, ":" separated
    std::optional<std::string> expectedPath;
    std::string expectedFoundBy;
  };
  const Case cases[] = {
      {"the first folder of LD_LIBRARY_PATH that has the name",
       [](const LibraryFolders& f) {
         f.Library("a", "libtvxprobe.so");
         f.Library("b", "libtvxprobe.so");
       },
       {"libtvxprobe.so"},
       "a:b",
       "a/libtvxprobe.so",
       "LD_LIBRARY_PATH"},
      {"a file that is no library, or of the other class, is passed over",
       [](const LibraryFolders& f) {
         f.NotALibrary("a", "libtvxprobe.so");
         f.OtherClassLibrary("b", "libtvxprobe.so");
         f.Library("c", "libtvxprobe.so");
       },
       {"libtvxprobe.so"},
       "a:b:c",
       "c/libtvxprobe.so",
       "LD_LIBRARY_PATH"},
      {"the names in their order, each searched everywhere first",
       [](const LibraryFolders& f) {
         f.Library("a", "libtvxprobe.so.2");
         f.Library("b", "libtvxprobe.so");
       },
       {"libtvxprobe.so", "libtvxprobe.so.2"},
       "a:b",
       "b/libtvxprobe.so",
       "LD_LIBRARY_PATH"},
      {"a named path comes first when it exists",
       [](const LibraryFolders& f) {
         f.Library("home/lib", "libtvxprobe.so.2");
         f.Library("a", "libtvxprobe.so");
       },
       {"@/home/lib/libtvxprobe.so", "@/home/lib/libtvxprobe.so.2", "libtvxprobe.so"},
       "a",
       "home/lib/libtvxprobe.so.2",
       "path"},
      {"nothing found",
       [](const LibraryFolders& f) { f.NotALibrary("a", "libtvxprobe.so"); },
       {"@/home/lib/libtvxprobe.so", "libtvxprobe.so"},
       "a",
       std::nullopt,
       ""},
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
    std::string libraryPath;
    for (std::size_t start = 0; start <= c.libraryPath.size();) {
      const std::size_t end = std::min(c.libraryPath.find(':', start), c.libraryPath.size());
      if (!libraryPath.empty()) libraryPath += ':';
      libraryPath += folders.Path(c.libraryPath.substr(start, end - start));
      start = end + 1;
    }
    test::ScopedEnvironment path("LD_LIBRARY_PATH", libraryPath);
    const std::optional<OciLibraryLocation> located = LocateOciLibrary(candidates);
    ASSERT_EQ(located.has_value(), c.expectedPath.has_value());
    if (located) {
      EXPECT_EQ(located->path, folders.Path(*c.expectedPath));
      EXPECT_EQ(located->foundBy, c.expectedFoundBy);
    }
  }
}

TEST(OciLoaderSearch, the_loader_cache_names_the_system_libraries) {
  if (!fs::exists("/etc/ld.so.cache")) GTEST_SKIP() << "this system has no loader cache";
  test::ScopedEnvironment path("LD_LIBRARY_PATH", std::nullopt);
  const std::optional<OciLibraryLocation> located = LocateOciLibrary({"libc.so.6"});
  ASSERT_TRUE(located);
  EXPECT_EQ(located->foundBy, "ld.so.cache");
  EXPECT_EQ(fs::path(located->path).filename(), "libc.so.6");
}

}  // namespace
}  // namespace tvx::db::oci
