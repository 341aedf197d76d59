// The Linux client's own layouts, which Windows does not have: the versioned names of
// libclntsh.so (Instant Client ZIPs up to 12.2 ship no unversioned link), and libaio.so.1, which
// Instant Client for Linux needs. Part of oci_driver_test on Linux only.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/drivers/oci/OciDriver.h"
#include "tests/db/oci/FakeClient.h"
#include "tests/support/TestSupport.h"

namespace zarno::db::oci {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

using namespace zarno::db::testing;
namespace fs = std::filesystem;

// The names tried in a folder or through the loader's search, in their order.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const char* name : {"libclntsh.so", "libclntsh.so.23.1", "libclntsh.so.21.1",
                           "libclntsh.so.19.1", "libclntsh.so.18.1", "libclntsh.so.12.1"}) {
    names.push_back(folder + name);
  }
  return names;
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(OciLibraryCandidates, oracle_home_first_then_the_loader_search_each_name_newest_first) {
  struct Case {
    std::optional<std::string> home;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, NamesIn("")},
      {"", NamesIn("")},
      {"/opt/oracle/instantclient", Joined(NamesIn("/opt/oracle/instantclient/lib/"), NamesIn(""))},
      {"/opt/oracle/home/", Joined(NamesIn("/opt/oracle/home/lib/"), NamesIn(""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    test::ScopedEnvironment home("ORACLE_HOME", c.home);
    EXPECT_EQ(OciLibraryCandidates(), c.expected);
  }
}

// Whether the system itself provides libaio.so.1, so that a client needing it loads.
bool SystemHasLibaio() {
  void* handle = dlopen("libaio.so.1", RTLD_LAZY);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(OciDriverLoading, a_client_without_libaio_says_how_to_provide_it) {
  if (SystemHasLibaio()) GTEST_SKIP() << "this system provides libaio.so.1";
  OciDriver driver({ZARNO_LIBAIO_CLIENT});
  const std::string message = GeneralErrorOf([&] { driver.LogOn("scott", "tiger", "XE"); });
  EXPECT_THAT(message, StartsWith(std::string("Initialization error: the Oracle client library "
                                              "libclntsh.so cannot be loaded (") +
                                  ZARNO_LIBAIO_CLIENT + ": libaio.so.1: "));
  EXPECT_THAT(message, ::testing::EndsWith(
                           "). The Oracle client needs libaio.so.1: install libaio; where the "
                           "system ships only libaio.so.1t64 (package libaio1t64, as on Debian 13 "
                           "and Ubuntu 24.04), create the link libaio.so.1 to it in the same "
                           "folder"));
}

// An Oracle home whose lib folder holds copies of the fake under the versioned names given.
class VersionedOracleHome {
 public:
  explicit VersionedOracleHome(const std::vector<std::string>& names) {
    fs::create_directories(folder_.path() / "lib");
    for (const std::string& name : names) fs::copy_file(kFakeClient, folder_.path() / "lib" / name);
  }
  std::string Home() const { return folder_.path().string(); }
  std::string Library(const std::string& name) const {
    return (folder_.path() / "lib" / name).string();
  }

 private:
  test::TemporaryFolder folder_;
};

TEST(OciDriverLoading, takes_the_newest_versioned_name_when_the_link_is_missing) {
  const VersionedOracleHome home({"libclntsh.so.12.1", "libclntsh.so.19.1"});
  test::ScopedEnvironment oracleHome("ORACLE_HOME", home.Home());
  const std::optional<OciLibraryLocation> located = LocateOciLibrary();
  ASSERT_TRUE(located);
  EXPECT_EQ(located->path, home.Library("libclntsh.so.19.1"));
  EXPECT_EQ(located->foundBy, "path");

  OciDriver driver(OciLibraryCandidates());
  driver.LogOn("scott", "tiger", "XE")->LogOff();
  FakeClient loaded(home.Library("libclntsh.so.19.1"));
  EXPECT_THAT(loaded.Journal({"logon"}), ElementsAre("logon scott/tiger credentials=1"));
  // The older one was never loaded: the loader does not know it.
  EXPECT_EQ(dlopen(home.Library("libclntsh.so.12.1").c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace zarno::db::oci
