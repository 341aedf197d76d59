// `zarno-onboard doctor` on clients laid out in a temporary folder (copies of the fake client
// library): it says where the client would be loaded from, which tnsnames.ora files are read and
// which settings file is used, and loads no client. `--version` loads none either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "db/drivers/oci/OciClientLocation.h"
#include "platform/LibrarySearch.h"
#include "platform/Registry.h"
#include "tests/db/oci/ClientLayout.h"
#include "tests/support/TestSupport.h"

namespace zarno::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using namespace zarno::db::testing;

constexpr const char* kDescription =
    "(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = dbhost)(PORT = 1521))"
    "(CONNECT_DATA = (SERVICE_NAME = prod)))\n";

class Machine {
 public:
  Machine() {
    Client("client/" + kInstantClientFileName);
    Write("client/network/admin/tnsnames.ora",
          std::string("PROD = ") + kDescription + "IFILE = extra.ora\n");
    Write("client/network/admin/extra.ora", std::string("TEST = ") + kDescription);
    Client(HomeClient());
    Client("client64/" + kClientFileName);
    MakeOtherBitness(Path("client64/" + kClientFileName));
    fs::create_directories(root_.path() / "home/network/admin");
    Write("admin/tnsnames.ora", std::string("ADMIN = ") + kDescription);
    Write("settings.ini", "[Service]\n");
    fs::create_directories(root_.path() / "empty");
  }
  std::string Path(const std::string& relative) const {
    return (root_.path() / relative).make_preferred().string();
  }
  // The client library of the Oracle home below "home", relative to the root.
  static std::string HomeClient() { return "home/" + kHomeLibraryFolder + "/" + kClientFileName; }

 private:
  void Client(const std::string& relative) const {
    fs::create_directories((root_.path() / relative).parent_path());
    fs::copy_file(kFakeClient, root_.path() / relative);
  }
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root_.path() / relative).parent_path());
    std::ofstream(root_.path() / relative) << text;
  }

  test::TemporaryFolder root_;
};

std::vector<std::string> RunTool(const std::vector<std::string>& arguments, int& status) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Streams streams{in, out, err};
  status = Run(arguments, ToolCommands(), streams);
  EXPECT_EQ(err.str(), "");
  std::vector<std::string> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(Doctor, says_where_client_names_and_settings_come_from_without_loading_the_client) {
  if (const auto installed = db::oci::LocateOciLibrary({kClientFileName})) {
    GTEST_SKIP() << "an Oracle client is installed: " << installed->path;
  }
  const Machine m;
  struct Case {
    const char* name;
    std::optional<std::string> tnsAdmin, oracleHome, libraryPath, settings;
    std::vector<std::string> expected;
  };
  // ORACLE_HOME's folder as the system writes it.
  const std::string homeFolder = fs::path::preferred_separator == '\\'
                                     ? "%ORACLE_HOME%\\" + kHomeLibraryFolder
                                     : "$ORACLE_HOME/" + kHomeLibraryFolder;
  const std::string notFound = "Oracle client library: not found (looked for " + kClientNamesText +
                               " in " + homeFolder + " and through the loader's search)";
  const std::string homeClient = m.Path(Machine::HomeClient());
  const Case cases[] = {
      {"Instant Client found by the loader, its network/admin read with its includes",
       std::nullopt,
       std::nullopt,
       m.Path("client"),
       m.Path("settings.ini"),
       {"Oracle client library: " + m.Path("client/" + kInstantClientFileName) + " (" +
            kInstantClientFileName + ", found by " + kSearchVariable + ")",
        "tnsnames.ora folder: " + m.Path("client/network/admin") + " (from client folder)",
        "tnsnames.ora read: " + m.Path("client/network/admin/tnsnames.ora"),
        "tnsnames.ora read: " + m.Path("client/network/admin/extra.ora"),
        "Settings file: " + m.Path("settings.ini")}},
      {"an Oracle home comes before the client's folder",
       std::nullopt,
       m.Path("home"),
       m.Path("client"),
       m.Path("missing.ini"),
       {"Oracle client library: " + homeClient + " (" + homeClient + ", found through ORACLE_HOME)",
        "tnsnames.ora folder: " + m.Path("home/network/admin") + " (from ORACLE_HOME)",
        "tnsnames.ora read: none (the folder has no tnsnames.ora)",
        "Settings file: " + m.Path("missing.ini") + " (missing)"}},
      {"TNS_ADMIN comes first, with or without a client",
       m.Path("admin"),
       m.Path("home"),
       m.Path("empty"),
       m.Path("settings.ini"),
       {"Oracle client library: " + homeClient + " (" + homeClient + ", found through ORACLE_HOME)",
        "tnsnames.ora folder: " + m.Path("admin") + " (from TNS_ADMIN)",
        "tnsnames.ora read: " + m.Path("admin/tnsnames.ora"),
        "Settings file: " + m.Path("settings.ini")}},
      {"no client and no configuration",
       std::nullopt,
       std::nullopt,
       m.Path("empty"),
       m.Path("settings.ini"),
       {notFound, "tnsnames.ora folder: none (no TNS_ADMIN, no ORACLE_HOME and no client library)",
        "Settings file: " + m.Path("settings.ini")}},
      {"a client of the other bitness is named, and not taken",
       std::nullopt,
       std::nullopt,
       m.Path("client64"),
       m.Path("settings.ini"),
       {notFound,
        "Oracle client library of the other bitness, passed over: " +
            m.Path("client64/" + kClientFileName) + " (" + std::to_string(kOtherBits) +
            "-bit; this program is " + std::to_string(kProgramBits) + "-bit and loads only a " +
            std::to_string(kProgramBits) + "-bit Oracle client)",
        "tnsnames.ora folder: none (no TNS_ADMIN, no ORACLE_HOME and no client library)",
        "Settings file: " + m.Path("settings.ini")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnvironment tnsAdmin("TNS_ADMIN", c.tnsAdmin);
    test::ScopedEnvironment oracleHome("ORACLE_HOME", c.oracleHome);
    test::ScopedEnvironment libraryPath(kSearchVariable, c.libraryPath);
    test::ScopedEnvironment settings("ZARNO_ONBOARDING_SETTINGS", c.settings);
    int status = -1;
    EXPECT_THAT(RunTool({"doctor"}, status), ElementsAreArray(c.expected));
    EXPECT_EQ(status, kExitOk);
  }
  EXPECT_FALSE(platform::IsLibraryLoaded(m.Path("client/" + kInstantClientFileName)));
  EXPECT_FALSE(platform::IsLibraryLoaded(homeClient));
}

// A registry of HKEY_LOCAL_MACHINE that lists one Oracle home.
class OneHomeRegistry : public platform::Registry {
 public:
  OneHomeRegistry(std::string key, std::string home)
      : key_(std::move(key)), home_(std::move(home)) {}
  bool KeyExists(platform::RegistryRoot root, const std::string& key) const override {
    return root == platform::RegistryRoot::LocalMachine && key == key_;
  }
  std::optional<std::string> ReadString(platform::RegistryRoot root, const std::string& key,
                                        const std::string& value) const override {
    if (!KeyExists(root, key) || value != "ORACLE_HOME") return std::nullopt;
    return home_;
  }
  std::vector<std::string> SubkeyNames(platform::RegistryRoot root,
                                       const std::string& key) const override {
    if (root != platform::RegistryRoot::LocalMachine || key != "SOFTWARE\\ORACLE") return {};
    return {key_.substr(key.size() + 1)};
  }

 private:
  std::string key_, home_;
};

// A client found in a home the registry lists is reported as found through that home, and the
// places looked in name the registry's homes.
TEST(Doctor, a_client_of_a_registry_home_is_reported_through_that_home) {
  if (const auto installed = db::oci::LocateOciLibrary({kClientFileName})) {
    GTEST_SKIP() << "an Oracle client is installed: " << installed->path;
  }
  const Machine m;
  test::ScopedEnvironment oracleHome("ORACLE_HOME", std::nullopt);
  test::ScopedEnvironment libraryPath(kSearchVariable, m.Path("empty"));
  const std::string key = "SOFTWARE\\ORACLE\\KEY_OraClient19Home1";
  const std::string homeClient = m.Path(Machine::HomeClient());
  std::ostringstream found;
  ReportOracleClient(found, OneHomeRegistry(key, m.Path("home")));
  EXPECT_EQ(found.str(), "Oracle client library: " + homeClient + " (" + homeClient +
                             ", found through the Oracle home " + m.Path("home") +
                             " of HKEY_LOCAL_MACHINE\\" + key + ")\n");

  std::ostringstream missing;
  ReportOracleClient(missing, OneHomeRegistry(key, m.Path("empty")));
  EXPECT_THAT(missing.str(), ::testing::HasSubstr(", in " + kHomeLibraryFolder +
                                                  " of the Oracle homes the registry lists and "
                                                  "through the loader's search)"));
}

TEST(Doctor, the_version_loads_no_client) {
  const Machine m;
  test::ScopedEnvironment oracleHome("ORACLE_HOME", m.Path("home"));
  int status = -1;
  const std::vector<std::string> lines = RunTool({"--version"}, status);
  EXPECT_EQ(status, kExitOk);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("zarno-onboard "));
  EXPECT_FALSE(platform::IsLibraryLoaded(m.Path(Machine::HomeClient())));
}

}  // namespace
}  // namespace zarno::cli
