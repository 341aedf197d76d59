// The tnsnames.ora reader and the alias list, on files written to a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "db/tnsnames/TnsNames.h"
#include "platform/Registry.h"
#include "tests/db/oci/ClientLayout.h"
#include "tests/support/TestSupport.h"

namespace zarno::db::tnsnames {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using db::testing::kClientFileName;
using db::testing::kFakeClient;
using db::testing::kHomeLibraryFolder;
using db::testing::kSearchVariable;
using test::ScopedEnvironment;

// A temporary folder that writes files below itself.
class TempDir : public test::TemporaryFolder {
 public:
  fs::path Write(const std::string& relative, const std::string& text) const {
    const fs::path file = path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  const fs::path& Path() const { return path(); }
};

constexpr const char* kDescription =
    "(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = dbhost)(PORT = 1521))\n"
    "  (CONNECT_DATA = (SERVICE_NAME = orcl)))";

TEST(ParseTnsNames, finds_names_and_includes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> includes;
  };
  const std::string d = kDescription;
  const Case cases[] = {
      {"empty", "", {}, {}},
      {"entry spread over lines",
       "PROD =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))\n"
       "    (CONNECT_DATA =\n      (SERVICE_NAME = prod)\n    )\n  )\n",
       {"PROD"},
       {}},
      {"several names before one equals sign",
       "XE, xe.world ,Test_1 = " + d + "\n",
       {"XE", "xe.world", "Test_1"},
       {}},
      {"comments, also holding parentheses and names",
       "# OLD = (DESCRIPTION = (ADDRESS = (HOST = x)))\n"
       "A = (DESCRIPTION = # (unbalanced comment\n (ADDRESS = (HOST = a)))\n"
       "#B = " +
           d + "\n",
       {"A"},
       {}},
      {"odd spacing, entries back to back, CRLF",
       "A=(DESCRIPTION=(ADDRESS=(HOST=a))(CONNECT_DATA=(SID=x)))B=(D=1)\r\n"
       "\t C \t=\r\n\r\n(DESCRIPTION\r\n=\r\n(ADDRESS=(HOST=c)))",
       {"A", "B", "C"},
       {}},
      {"values inside a description are not names",
       "A = (DESCRIPTION = (ADDRESS = (HOST = NOTANAME)) (SERVICE_NAME = ALSONOT))",
       {"A"},
       {}},
      {"IFILE entries, plain, quoted and in other case",
       "IFILE = more.ora\nA = " + d + "\nifile=/etc/oracle/site.ora\nIFILE = \"my dir/x.ora\"\n",
       {"A"},
       {"more.ora", "/etc/oracle/site.ora", "my dir/x.ora"}},
      {"malformed parts are skipped",
       ") X = (D=1)\n= (D=2)\nY = plainvalue\nZ (D=3)\nW = = (D=4)\n"
       "'Q = (D=5)' = (D=6)\nR = 'quoted' (D=7)\nV = " +
           d + "\n",
       {"X", "V"},
       {}},
      {"an unterminated entry at the end declares nothing",
       "A = (D=1)\nB = (DESCRIPTION = (ADDRESS = (HOST = b)",
       {"A"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TnsNamesContent content = ParseTnsNames(c.text);
    EXPECT_EQ(content.names, c.names);
    EXPECT_EQ(content.includes, c.includes);
  }
}

TEST(ReadTnsNamesFile, follows_ifile_chains_relative_to_the_including_file) {
  TempDir dir;
  const std::string d = kDescription;
  const fs::path main =
      dir.Write("admin/tnsnames.ora", "XE = " + d + "\nIFILE = sub/a.ora\nzeta = " + d +
                                          "\nIFILE = missing.ora\nIFILE = sub\n");
  dir.Write("admin/sub/a.ora", "Alpha, xe = " + d + "\nIFILE = ../b.ora\nIFILE = a.ora\n");
  dir.Write("admin/b.ora", "beta = " + d + "\nIFILE = tnsnames.ora\nIFILE = " +
                               (dir.Path() / "abs.ora").string() + "\n");
  dir.Write("abs.ora", "Gamma = " + d + "\nALPHA = " + d + "\n");
  EXPECT_THAT(ReadTnsNamesFile(main.string()), ElementsAre("Alpha", "beta", "Gamma", "XE", "zeta"));
  // The files read, in reading order; the missing one and the folder are none. They compare as
  // paths: Windows joins an include's folder with a backslash.
  const std::vector<std::string> files = ReadTnsNamesFiles(main.string()).files;
  EXPECT_THAT(std::vector<fs::path>(files.begin(), files.end()),
              ElementsAre(main, dir.Path() / "admin/sub/a.ora", dir.Path() / "admin/sub/../b.ora",
                          dir.Path() / "abs.ora"));
}

TEST(ReadTnsNamesFile, reads_a_file_only_up_to_its_bound_of_16_mib) {
  TempDir dir;
  const std::string d = kDescription;
  const std::string before = "FIRST = " + d + "\n#";
  const std::string padding(16 * 1024 * 1024 - before.size() - 1, 'x');
  // The entry after the padding begins just past the bound.
  const fs::path file = dir.Write("big.ora", before + padding + "\nLAST = " + d + "\n");
  EXPECT_THAT(ReadTnsNamesFile(file.string()), ElementsAre("FIRST"));
}

TEST(ReadTnsNamesFile, a_missing_file_or_folder_gives_nothing) {
  TempDir dir;
  EXPECT_THAT(ReadTnsNamesFile((dir.Path() / "none.ora").string()), IsEmpty());
  EXPECT_THAT(ReadTnsNamesFile(dir.Path().string()), IsEmpty());
  EXPECT_THAT(ReadTnsNamesFile(""), IsEmpty());
}

TEST(FindTnsAdminFolder, tns_admin_then_the_registry_then_the_oracle_home_then_the_client) {
  struct Case {
    TnsAdminSources sources;
    std::optional<TnsAdminFolder> expected;
  };
  const Case cases[] = {
      {{"/etc/oracle", "C:\\oracle\\admin", "/opt/oracle", "/opt/ic", ""},
       TnsAdminFolder{"TNS_ADMIN", "/etc/oracle"}},
      {{"", "C:\\oracle\\admin", "/opt/oracle", "/opt/ic", ""},
       TnsAdminFolder{"registry", "C:\\oracle\\admin"}},
      {{"", "", "/opt/oracle", "/opt/ic", ""},
       TnsAdminFolder{"ORACLE_HOME", "/opt/oracle/network/admin"}},
      {{"", "", "/opt/oracle/", "", ""},
       TnsAdminFolder{"ORACLE_HOME", "/opt/oracle/network/admin"}},
      {{"", "", "", "/opt/ic", ""}, TnsAdminFolder{"client folder", "/opt/ic/network/admin"}},
      // A client in a home's library folder: the home's network/admin, not its bin's.
      {{"", "", "", "/opt/home/bin", "/opt/home"},
       TnsAdminFolder{"Oracle home", "/opt/home/network/admin"}},
      {{"", "", "/opt/oracle", "/opt/home/bin", "/opt/home"},
       TnsAdminFolder{"ORACLE_HOME", "/opt/oracle/network/admin"}},
      {{"", "D:\\tns", "", "/opt/home/bin", "/opt/home"}, TnsAdminFolder{"registry", "D:\\tns"}},
      {{"", "", "", "", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected ? c.expected->source : "(none)");
    const std::optional<TnsAdminFolder> found = FindTnsAdminFolder(c.sources);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->source, c.expected->source);
    EXPECT_EQ(fs::path(found->directory), fs::path(c.expected->directory));
  }
}

// A registry of HKEY_LOCAL_MACHINE holding the values given, each as "<key>\\<value name>"; a
// key's subkeys are the keys below it that hold values.
class KeyRegistry : public platform::Registry {
 public:
  explicit KeyRegistry(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  bool KeyExists(platform::RegistryRoot, const std::string& key) const override {
    return values_.count(key + "\\TNS_ADMIN") != 0;
  }
  std::optional<std::string> ReadString(platform::RegistryRoot root, const std::string& key,
                                        const std::string& value) const override {
    if (root != platform::RegistryRoot::LocalMachine) return std::nullopt;
    const auto found = values_.find(key + "\\" + value);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> SubkeyNames(platform::RegistryRoot root,
                                       const std::string& key) const override {
    std::vector<std::string> names;
    if (root != platform::RegistryRoot::LocalMachine) return names;
    const std::string prefix = key + "\\";
    for (const auto& [path, value] : values_) {
      if (!path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      const auto end = rest.find('\\');
      if (end == std::string::npos) continue;  // a value of the key itself
      const std::string name = rest.substr(0, end);
      if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
  }

 private:
  std::map<std::string, std::string> values_;
};

TEST(RegistryTnsAdmin, the_client_homes_key_then_the_oracle_key_of_the_machine) {
  const std::string homeKey = "SOFTWARE\\ORACLE\\KEY_OraClient19Home1";
  struct Case {
    std::map<std::string, std::string> values;
    std::string homeKey;
    std::string expected;
  };
  const Case cases[] = {
      {{{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}}, "", "D:\\tns"},
      {{{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}, {homeKey + "\\TNS_ADMIN", "D:\\home"}},
       homeKey,
       "D:\\home"},
      {{{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}, {homeKey + "\\TNS_ADMIN", ""}},
       homeKey,
       "D:\\tns"},
      {{{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}}, homeKey, "D:\\tns"},
      // Another home's setting is not the client's.
      {{{homeKey + "\\TNS_ADMIN", "D:\\home"}}, "", ""},
      {{}, homeKey, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.homeKey + " " + c.expected);
    EXPECT_EQ(RegistryTnsAdmin(KeyRegistry(c.values), c.homeKey), c.expected);
  }
  EXPECT_EQ(RegistryTnsAdmin(*platform::SystemRegistry()), "");
}

// A client found only through a home the registry lists (no ORACLE_HOME, none on the loader's
// search): that home's network/admin, and the TNS_ADMIN of the key that lists it before the one
// of SOFTWARE\ORACLE. The registry is a double, so that the system's own is never read.
TEST(CurrentTnsAdminSources, of_a_client_found_in_a_home_the_registry_lists) {
  TempDir dir;
  const fs::path home = dir.Path() / "home";
  fs::create_directories(home / kHomeLibraryFolder);
  fs::copy_file(kFakeClient, home / kHomeLibraryFolder / kClientFileName);
  fs::create_directories(dir.Path() / "empty");
  const std::string homeKey = "SOFTWARE\\ORACLE\\KEY_OraClient19Home1";
  const std::string otherKey = "SOFTWARE\\ORACLE\\KEY_Other";
  struct Case {
    std::map<std::string, std::string> values;
    TnsAdminFolder expected;
  };
  const std::map<std::string, std::string> listed = {
      {otherKey + "\\ORACLE_HOME", (dir.Path() / "other").string()},
      {otherKey + "\\TNS_ADMIN", "D:\\other"},
      {homeKey + "\\ORACLE_HOME", home.string()}};
  const auto with = [&](std::map<std::string, std::string> more) {
    more.insert(listed.begin(), listed.end());
    return more;
  };
  const Case cases[] = {
      {listed, {"Oracle home", (home / "network" / "admin").string()}},
      {with({{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}}), {"registry", "D:\\tns"}},
      {with({{"SOFTWARE\\ORACLE\\TNS_ADMIN", "D:\\tns"}, {homeKey + "\\TNS_ADMIN", "D:\\home"}}),
       {"registry", "D:\\home"}},
      // The home SOFTWARE\ORACLE itself names.
      {{{"SOFTWARE\\ORACLE\\ORACLE_HOME", home.string()}},
       {"Oracle home", (home / "network" / "admin").string()}},
  };
  ScopedEnvironment noHome("ORACLE_HOME", std::nullopt);
  ScopedEnvironment noAdmin("TNS_ADMIN", std::nullopt);
  ScopedEnvironment libraryPath(kSearchVariable, (dir.Path() / "empty").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.source + " " + c.expected.directory);
    const TnsAdminSources sources = CurrentTnsAdminSources(KeyRegistry(c.values));
    EXPECT_EQ(fs::path(sources.clientFolder), home / kHomeLibraryFolder);
    EXPECT_EQ(fs::path(sources.clientHome), home);
    const std::optional<TnsAdminFolder> found = FindTnsAdminFolder(sources);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->source, c.expected.source);
    EXPECT_EQ(fs::path(found->directory), fs::path(c.expected.directory));
  }
}

// The process's sources: the environment and the client library the driver would load, found
// in a folder of the loader's search (LD_LIBRARY_PATH, PATH) that holds a copy of the fake
// client library. Paths compare as paths: Windows joins with "\".
TEST(TnsAdminDirectory, of_this_process_in_the_one_lookup_order) {
  TempDir dir;
  fs::create_directories(dir.Path() / "ic");
  fs::copy_file(kFakeClient, dir.Path() / "ic" / kClientFileName);
  const std::string client = (dir.Path() / "ic").string();
  struct Case {
    std::optional<std::string> tnsAdmin;
    std::optional<std::string> oracleHome;
    std::string expected;
  };
  const Case cases[] = {
      {"/etc/oracle", "/opt/oracle", "/etc/oracle"},
      {std::nullopt, "/opt/oracle", "/opt/oracle/network/admin"},
      {"", "/opt/oracle/", "/opt/oracle/network/admin"},
      {std::nullopt, std::nullopt, client + "/network/admin"},
  };
  test::ScopedEnvironment libraryPath(kSearchVariable, client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tnsAdmin.value_or("(unset)") + " " + c.oracleHome.value_or("(unset)"));
    ScopedEnvironment tnsAdmin("TNS_ADMIN", c.tnsAdmin);
    ScopedEnvironment oracleHome("ORACLE_HOME", c.oracleHome);
    EXPECT_EQ(fs::path(TnsAdminDirectory()), fs::path(c.expected));
  }
}

TEST(ReadOracleNetServiceNames, reads_tnsnames_ora_of_the_client) {
  TempDir dir;
  dir.Write("home/network/admin/tnsnames.ora", std::string("HOMEDB = ") + kDescription);
  dir.Write("tnsadmin/tnsnames.ora", std::string("ADMINDB = ") + kDescription);
  // Instant Client: the library, and network/admin beside it.
  dir.Write("ic/network/admin/tnsnames.ora", std::string("CLIENTDB = ") + kDescription);
  fs::copy_file(kFakeClient, dir.Path() / "ic" / kClientFileName);
  ScopedEnvironment libraryPath(kSearchVariable, (dir.Path() / "ic").string());
  {
    ScopedEnvironment oracleHome("ORACLE_HOME", (dir.Path() / "home").string());
    {
      ScopedEnvironment tnsAdmin("TNS_ADMIN", (dir.Path() / "tnsadmin").string());
      EXPECT_THAT(ReadOracleNetServiceNames(), ElementsAre("ADMINDB"));
    }
    ScopedEnvironment tnsAdmin("TNS_ADMIN", std::nullopt);
    EXPECT_THAT(ReadOracleNetServiceNames(), ElementsAre("HOMEDB"));
  }
  ScopedEnvironment noHome("ORACLE_HOME", std::nullopt);
  ScopedEnvironment noAdmin("TNS_ADMIN", std::nullopt);
  EXPECT_THAT(ReadOracleNetServiceNames(), ElementsAre("CLIENTDB"));
}

TEST(MergeAliasLists, sorts_without_regard_to_case_and_keeps_the_first_spelling) {
  struct Case {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{"xe", "Demo"}, {"PROD", "XE", "archiv"}, {"archiv", "Demo", "PROD", "xe"}},
      {{"b", "B", "a"}, {"A"}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MergeAliasLists(c.first, c.second), c.expected);
  }
}

// The process-wide list is read once, so this suite sets the client's folder before its first
// use and is the only one that uses it.
class CachedAliasList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    tnsnames_ = dir_->Write("tnsnames.ora", std::string("PROD, xe = ") + kDescription);
    tnsAdmin_ = std::make_unique<ScopedEnvironment>("TNS_ADMIN", dir_->Path().string());
  }
  static void TearDownTestSuite() {
    tnsAdmin_.reset();
    dir_.reset();
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<ScopedEnvironment> tnsAdmin_;
  static inline fs::path tnsnames_;
};

TEST_F(CachedAliasList, net_service_names_are_read_once_per_process) {
  EXPECT_THAT(OracleNetServiceNames(), ElementsAre("PROD", "xe"));
  std::ofstream(tnsnames_) << "OTHER = " << kDescription;
  EXPECT_THAT(OracleNetServiceNames(), ElementsAre("PROD", "xe"));
  EXPECT_THAT(ReadOracleNetServiceNames(), ElementsAre("OTHER"));
}

TEST_F(CachedAliasList, joins_the_embedded_aliases_of_the_settings) {
  config::Settings settings;
  settings.Databases = {{"XE", "sqlite:/var/lib/zarno-onboarding/demo.db"},
                        {"Demo", "sqlite:/tmp/d.db"}};
  EXPECT_THAT(OracleAliasList(settings), ElementsAre("Demo", "PROD", "XE"));
  EXPECT_THAT(OracleAliasList(config::Settings{}), ElementsAre("PROD", "xe"));
}

}  // namespace
}  // namespace zarno::db::tnsnames
