/*
 * Checks the settings file from four sides: reading its text, writing it back, finding it on disk
 * and deciding whether its permissions allow loading it. ParseSettings and FormatSettings are
 * tested mostly as a pair, so that what one writes the other must read as equal values. The file
 * tests build real files with chosen modes in temporary folders and pass them to LoadSettingsFile,
 * or to LoadSettings through an environment variable. Refusals arrive as SettingsError, and the
 * tests match parts of its message, in several places also checking that a secret value does not
 * appear in it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/Settings.h"
#include "config/SettingsFolders.h"
#include "platform/FileAccess.h"
#include "tests/support/TestSupport.h"

namespace zarno::config {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TemporaryFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Makes the parent folders first, so a test can write "etc/..." or "user/..." straight below an
// empty temporary root. Folders that already exist are left as they are, so the same path can be
// written again with another mode.
void WriteFile(const std::string& path, const std::string& text, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  test::WriteFileWithMode(path, text, mode);
}

// The rules about who may read a settings file are checked on the file's mode on POSIX; on
// Windows an access list guards it, which the platform layer's own tests cover.
#define SKIP_WITHOUT_FILE_MODES() \
  if (!platform::FileModesGuardAccess()) GTEST_SKIP() << "file modes do not guard access here"

// Key and section names match in either case and with blanks around them, as "serviceapikey" and
// "[ databases ]" show. In an unquoted value a ";" starts a comment when a blank stands before it,
// so the API key ends after its 33 characters, while "a;b#c" stays whole. A section the reader
// does not know is passed over without an error.
TEST(ParseSettings, reads_all_keys_comments_quotes_and_databases) {
  // The text opens with a UTF-8 byte order mark and mixes CRLF with LF line ends. Neither may leak
  // into a key or value, or the first line would no longer count as a comment.
  const Settings settings = ParseSettings(
      "\xEF\xBB\xBF; comment\r\n"
      "# another comment\n"
      "\n"
      "[Onboarding]\n"
      "OnboardingServiceURL = https://datahub.example/onboarding\n"
      "serviceapikey=0123456789abcdef0123456789abcdef0   ; 33 characters\n"
      "InternalLogonPassword=\"pa ss ;word\"  # quoted keeps blanks and the semicolon\n"
      "DefaultLogonPassword=a;b#c\n"
      "ServiceCAFile=/etc/ssl/ca.pem\n"
      "ServiceNamespace=urn:tvx\n"
      "[Other]\n"
      "Whatever=left alone\n"
      "[ databases ]\n"
      "XE=sqlite:/var/lib/zarno-onboarding/demo.db\n"
      "Test = SQLITE:relative.db\n",
      "test.ini");
  EXPECT_EQ(settings.OnboardingServiceURL, "https://datahub.example/onboarding");
  EXPECT_EQ(settings.ServiceAPIKey, "0123456789abcdef0123456789abcdef0");
  EXPECT_EQ(settings.InternalLogonPassword, "pa ss ;word");
  EXPECT_EQ(settings.DefaultLogonPassword, "a;b#c");
  EXPECT_EQ(settings.ServiceCAFile, "/etc/ssl/ca.pem");
  EXPECT_EQ(settings.ServiceNamespace, "urn:tvx");
  EXPECT_EQ(settings.SourceFile, "test.ini");
  // Aliases come back in the file's order and spelling, although the lookups below ignore case.
  EXPECT_EQ(settings.EmbeddedAliases(), (std::vector<std::string>{"XE", "Test"}));
  EXPECT_EQ(settings.EmbeddedDatabaseFile("xe"), "/var/lib/zarno-onboarding/demo.db");
  // The "SQLITE:" prefix is recognised in either case and removed, and a relative file name is
  // returned as it was written.
  EXPECT_EQ(settings.EmbeddedDatabaseFile("TEST"), "relative.db");
  // An unknown alias gives nullopt, which a caller can tell apart from a file name.
  EXPECT_EQ(settings.EmbeddedDatabaseFile("ORCL"), std::nullopt);
}

// Every field of the settings the file holds, as one comparable value.
std::vector<std::string> FieldsOf(const Settings& settings) {
  // SourceFile stays out because it comes from the caller of the reader, so a Settings built by
  // hand would never match. ServiceTimeout, RecordsFolder and RecordsKeep are not in the list
  // either; their round trips are compared in tests of their own.
  std::vector<std::string> fields = {settings.OnboardingServiceURL,  settings.ServiceAPIKey,
                                     settings.InternalLogonPassword, settings.DefaultLogonPassword,
                                     settings.ServiceCAFile,         settings.ServiceNamespace};
  // Entries are added in stored order, so two settings with the same aliases in a different order
  // compare as unequal.
  for (const auto& [alias, target] : settings.Databases) fields.push_back(alias + "=" + target);
  return fields;
}

// The chosen values would change if written bare: " ;" would start a comment and the blanks at
// both ends would be trimmed. "plain#hash" is the opposite case, as its "#" has no blank before
// it.
TEST(FormatSettings, reads_back_as_the_same_settings_quoting_what_needs_it) {
  Settings settings;
  settings.OnboardingServiceURL = "https://127.0.0.1:1/onboarding";
  settings.ServiceAPIKey = "key with ;semicolon";
  settings.InternalLogonPassword = " blank at both ends ";
  settings.DefaultLogonPassword = "plain#hash";
  settings.ServiceCAFile = "/a folder/ca.pem";
  settings.Databases = {{"XE", "sqlite:/a folder/demo.db"}, {"Test", "SQLITE:rel;ative.db"}};
  const Settings read = ParseSettings(FormatSettings(settings), "test.ini");
  EXPECT_EQ(read.ServiceAPIKey, settings.ServiceAPIKey);
  EXPECT_EQ(read.InternalLogonPassword, settings.InternalLogonPassword);
  EXPECT_EQ(read.DefaultLogonPassword, settings.DefaultLogonPassword);
  EXPECT_EQ(read.ServiceCAFile, settings.ServiceCAFile);
  EXPECT_EQ(read.Databases, settings.Databases);
  EXPECT_EQ(FieldsOf(read), FieldsOf(settings));

  // Values of every shape the reader treats specially, in each key.
  for (const std::string value :
       {"", "plain", "\ttab first", "tab last\t", "in \"the\" middle", "a ; comment", "a # comment",
        "ümlaut ß", "=equals=", "[section]"}) {
    SCOPED_TRACE(value);
    Settings shaped;
    shaped.ServiceAPIKey = shaped.InternalLogonPassword = shaped.DefaultLogonPassword = value;
    shaped.ServiceCAFile = value;
    // The trailing "x" keeps the target valid for the empty value: it becomes "sqlite:x", whereas
    // a bare "sqlite:" is refused by the reader because it names no file.
    shaped.Databases = {{"XE", "sqlite:" + value + "x"}};
    EXPECT_EQ(FieldsOf(ParseSettings(FormatSettings(shaped), "shaped.ini")), FieldsOf(shaped));
  }
}

// Compares the complete text, so a new key, a changed default or another order shows up here. Each
// line of the comment gets its own "; ", and fields left unset are written with their defaults,
// such as 120 and 365, or as empty values.
TEST(FormatSettings, writes_the_comment_first_and_the_keys_in_the_readers_order) {
  Settings settings;
  settings.Databases = {{"XE", EmbeddedDatabaseTarget("/demo/demo.db")}};
  EXPECT_EQ(FormatSettings(settings, "first line\nsecond line"),
            "; first line\n"
            "; second line\n"
            "[Onboarding]\n"
            "OnboardingServiceURL=\n"
            "ServiceAPIKey=\n"
            "InternalLogonPassword=\n"
            "DefaultLogonPassword=\n"
            "ServiceCAFile=\n"
            "ServiceNamespace=http://tempuri.org/\n"
            "ServiceTimeout=120\n"
            "RecordsFolder=\n"
            "RecordsKeep=365\n"
            "[Databases]\n"
            "XE=sqlite:/demo/demo.db\n");
}

// A value with " ;" has to be quoted, but quotes have no escape, so one that also contains quotes,
// such as a "b" ;c, has no form that reads back. A value starting with a quote would be taken for
// a quoted one with stray text after it. The bad aliases would be read back as a comment, a
// section or a different name.
TEST(FormatSettings, refuses_what_the_file_cannot_hold) {
  const struct {
    const char* description;
    std::string value;
    std::string alias;
    const char* expected;
  } cases[] = {
      {"line break", "line\nbreak", "XE", "cannot hold a line break"},
      {"carriage return", "line\rbreak", "XE", "cannot hold a line break"},
      {"quote in a quoted value", "a \"b\" ;c", "XE", "cannot hold this value"},
      {"a quote first and another", "\"a\" b", "XE", "cannot hold this value"},
      {"alias with =", "v", "X=E", "cannot be written"},
      {"alias with a blank first", "v", " XE", "cannot be written"},
      {"alias like a comment", "v", ";XE", "cannot be written"},
      {"alias like a section", "v", "[XE]", "cannot be written"},
      {"empty alias", "v", "", "cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Settings settings;
    // Each row spoils either the value or the alias and keeps the other one valid, so the expected
    // message can come from one cause only.
    settings.ServiceAPIKey = c.value;
    settings.Databases = {{c.alias, "sqlite:/x.db"}};
    try {
      FormatSettings(settings);
      ADD_FAILURE() << "written";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.expected));
      // In the alias rows the value is "v", so there the message must not contain that letter at
      // all; rewording it can make this check fail.
      EXPECT_THAT(e.what(), Not(HasSubstr(c.value)));  // a secret is never quoted
    }
  }
}

TEST(SaveSettingsFile, writes_a_file_of_the_owner_alone_that_loads_back) {
  TemporaryFolder root;
  const std::string path = root / "ZARNOOnboaringTool.ini";
  // Starts from an existing file that others can read, so the mode checked below must have been
  // set by the save and not taken from a new file's defaults.
  WriteFile(path, "old", 0644);
  Settings settings;
  settings.ServiceAPIKey = "secret";
  settings.Databases = {{"XE", "sqlite:/demo.db"}};
  SaveSettingsFile(path, settings, "a comment");
  if (platform::FileModesGuardAccess()) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // Loading runs where modes are not checked too. Where they do guard access, it also proves that
  // the saved mode satisfies the reader's own rule for a file with a secret.
  const Settings loaded = LoadSettingsFile(path);
  EXPECT_EQ(FieldsOf(loaded), FieldsOf(settings));
  EXPECT_EQ(loaded.SourceFile, path);
}

// Covers the accepted side of the range, including its upper end 86400. An empty value means the
// default of 120, while "0" is an error, as the table of malformed lines shows.
TEST(ParseSettings, service_timeout_is_read_in_seconds_and_written_back) {
  EXPECT_EQ(ParseSettings("[Onboarding]\nservicetimeout = 2 ; seconds\n", "t.ini").ServiceTimeout,
            2);
  EXPECT_EQ(ParseSettings("[Onboarding]\nServiceTimeout=86400\n", "t.ini").ServiceTimeout, 86400);
  EXPECT_EQ(ParseSettings("[Onboarding]\nServiceTimeout=\n", "t.ini").ServiceTimeout, 120);
  Settings settings;
  settings.ServiceTimeout = 7;
  EXPECT_EQ(ParseSettings(FormatSettings(settings), "t.ini").ServiceTimeout, 7);
}

TEST(ParseSettings, records_folder_and_keep_are_read_and_written_back) {
  const Settings read =
      ParseSettings("[Onboarding]\nRecordsFolder=off\nrecordskeep = 0 ; keep all\n", "t.ini");
  EXPECT_EQ(read.RecordsFolder, "off");
  // Zero is a valid value here, unlike for ServiceTimeout, so an empty value must give 365 and
  // must not be turned into 0.
  EXPECT_EQ(read.RecordsKeep, 0);
  EXPECT_EQ(ParseSettings("[Onboarding]\nRecordsKeep=\n", "t.ini").RecordsKeep, 365);
  Settings settings;
  // The folder has to be absolute in the running system's own form, since the reader refuses a
  // relative path other than the word "off". Building it from the current directory gives such a
  // path on each platform.
  settings.RecordsFolder = (std::filesystem::current_path() / "runs").string();
  settings.RecordsKeep = 30;
  const Settings back = ParseSettings(FormatSettings(settings), "t.ini");
  EXPECT_EQ(back.RecordsFolder, settings.RecordsFolder);
  EXPECT_EQ(back.RecordsKeep, 30);
}

// The numbers and the namespace also stand in the expected text of the FormatSettings test, so a
// changed default has to be updated in both places.
TEST(ParseSettings, defaults_when_empty) {
  const Settings settings = ParseSettings("", "empty.ini");
  EXPECT_EQ(settings.RecordsFolder, "");
  EXPECT_EQ(settings.RecordsKeep, 365);
  EXPECT_EQ(settings.ServiceTimeout, 120);
  EXPECT_EQ(settings.ServiceNamespace, "http://tempuri.org/");
  EXPECT_EQ(settings.OnboardingServiceURL, "");
  EXPECT_TRUE(settings.Databases.empty());
}

TEST(ParseSettings, malformed_lines_name_file_and_line_but_not_their_text) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[Onboarding]\nServiceAPIKey secret-key\n", "Settings file bad.ini, line 2: expected"},
      {"ServiceAPIKey=secret-key\n", "line 1: a key stands before the first [section]"},
      {"[Onboarding\n", "line 1: a section name must end"},
      {"[Onboarding] x\n", "line 1: unexpected text after the section name"},
      {"[Onboarding]\n\n=secret-key\n", "line 3: a key name is missing"},
      {"[Onboarding]\nServiceApiKee=secret-key\n",
       "line 2: unknown key in [Onboarding] (known keys: OnboardingServiceURL, ServiceAPIKey, "
       "InternalLogonPassword, DefaultLogonPassword, ServiceCAFile, ServiceNamespace, "
       "ServiceTimeout, RecordsFolder, RecordsKeep)"},
      {"[Onboarding]\nInternalLogonPassword secret-key=x\n", "line 2: unknown key in"},
      {"[Onboarding]\nServiceAPIKey=\"secret-key\n", "line 2: a quoted value must end"},
      {"[Onboarding]\nServiceAPIKey=\"secret-key\" x\n", "line 2: a quoted value must end"},
      {"[Onboarding]\nServiceAPIKey=a\nserviceapikey=secret-key\n",
       "line 3: \"ServiceAPIKey\" is given twice"},
      {"[Databases]\nXE=sqlite:/a\nxe=sqlite:/b\n", "line 3: the database alias \"xe\" is given"},
      {"[Databases]\nXE=/a.db\n", "line 2: the database alias \"XE\" must name a file"},
      {"[Databases]\nXE=sqlite:\n", "line 2: the database alias \"XE\" must name a file"},
      {"[Onboarding]\nOnboardingServiceURL=http://datahub.example/secret-key\n",
       "line 2: OnboardingServiceURL must be an https:// address"},
      {"[Onboarding]\nServiceNamespace=\n", "line 2: ServiceNamespace must not be empty"},
      {"[Onboarding]\nServiceTimeout=0\n",
       "line 2: ServiceTimeout must be a whole number of seconds from 1 to 86400"},
      {"[Onboarding]\nServiceTimeout=86401\n", "line 2: ServiceTimeout must be a whole number"},
      {"[Onboarding]\nServiceTimeout=-5\n", "line 2: ServiceTimeout must be a whole number"},
      {"[Onboarding]\nServiceTimeout=1.5\n", "line 2: ServiceTimeout must be a whole number"},
      {"[Onboarding]\nServiceTimeout=2 minutes\n", "line 2: ServiceTimeout must be a whole"},
      {"[Onboarding]\nServiceTimeout=99999999999\n", "line 2: ServiceTimeout must be a whole"},
      {"[Onboarding]\nRecordsKeep=36501\n",
       "line 2: RecordsKeep must be a whole number of days from 0 to 36500"},
      {"[Onboarding]\nRecordsKeep=a year\n", "line 2: RecordsKeep must be a whole number"},
      {"[Onboarding]\nRecordsFolder=runs\n",
       "line 2: RecordsFolder must be an absolute path or \"off\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSettings(c.text, "bad.ini");
      // Reached only when parsing returns normally. The failure is recorded without throwing, so
      // the handler below cannot hide it.
      ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.expected));
      EXPECT_THAT(e.what(), Not(HasSubstr("secret-key")));
    }
  }
}

TEST(ServiceURL, https_or_plain_http_on_loopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://datahub.example/onboarding", true},
      {"HTTPS://datahub.example/onboarding", true},
      {"http://127.0.0.1:8443/onboarding", true},
      {"http://127.1.2.3/onboarding", true},
      {"http://localhost:80/onboarding", true},
      {"http://[::1]:8080/onboarding", true},
      {"http://datahub.example/onboarding", false},
      {"http://127.0.0.1.example/onboarding", false},
      {"http://127.0.0.1@datahub.example/", false},
      {"http://localhost.example/", false},
      {"http://127.0.0.256/", false},
      {"ftp://127.0.0.1/", false},
      {"https://", false},
      {"datahub.example", false},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(IsAllowedServiceURL(url), expected);
  }
}

// Files are added from the lowest rank upwards, so each step shows the newcomer winning over what
// was found before: the system folder, then the user's folder, then the file named explicitly.
TEST(FindSettingsFile, search_order) {
  TemporaryFolder root;
  SettingsSearchPaths paths;
  paths.userFolder = root / "user";
  paths.systemFolder = root / "etc";
  EXPECT_EQ(FindSettingsFile(paths), "");
  // The file found is named in the system's own separators only (doctor and the icacls fix line
  // show it), whatever the folder was written with.
  const auto preferred = [](const std::string& path) {
    // Changes "/" to "\" on Windows and leaves the path alone on POSIX, which lets one expectation
    // serve both.
    return std::filesystem::path(path).make_preferred().string();
  };
  WriteFile(root / "etc/ZARNOOnboaringTool.ini", "", 0600);
  EXPECT_EQ(FindSettingsFile(paths), preferred(root / "etc/ZARNOOnboaringTool.ini"));
  WriteFile(root / "user/ZARNOOnboaringTool.ini", "", 0600);
  EXPECT_EQ(FindSettingsFile(paths), preferred(root / "user/ZARNOOnboaringTool.ini"));
  // A named file wins even though it does not exist. The search does not fall back to the two
  // files present, and the load then fails, so a mistyped name cannot quietly select other
  // settings.
  paths.explicitFile = root / "named-but-missing.ini";
  EXPECT_EQ(FindSettingsFile(paths), root / "named-but-missing.ini");
  EXPECT_THROW(LoadSettingsFile(paths.explicitFile), SettingsError);
}

TEST(FindSettingsFile, default_paths_are_the_named_file_and_the_systems_folders) {
  for (const std::optional<std::string>& named :
       {std::optional<std::string>("/x/s.ini"), std::optional<std::string>()}) {
    // The second pass has no value and must give an empty explicitFile, which also shows that the
    // variable is read anew on each call.
    ScopedEnvironment explicitFile("ZARNO_ONBOARDING_SETTINGS", named);
    const SettingsSearchPaths paths = DefaultSettingsSearchPaths();
    EXPECT_EQ(paths.explicitFile, named.value_or(""));
    // The folders depend on the machine, so they are compared with what FindSettingsFolders
    // reports and not with fixed paths.
    const config::SettingsFolders folders = config::FindSettingsFolders();
    EXPECT_EQ(paths.userFolder, folders.user);
    EXPECT_EQ(paths.systemFolder, folders.system);
  }
}

TEST(LoadSettings, reads_the_file_the_environment_names) {
  TemporaryFolder root;
  // Mode 0600 is needed because the API key counts as a secret; with 0644 the load would be
  // refused where modes guard access.
  WriteFile(root / "s.ini", "[Onboarding]\nServiceAPIKey=k\n", 0600);
  ScopedEnvironment explicitFile("ZARNO_ONBOARDING_SETTINGS", root / "s.ini");
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.ServiceAPIKey, "k");
  EXPECT_EQ(settings.SourceFile, root / "s.ini");
}

// Two rules meet here. Write permission for group or others is refused whatever the file holds, so
// 0664 fails even without a secret. Read permission matters only when a secret is present: 0644
// passes for a URL and fails for an API key. A password key with an empty value does not count as
// a secret.
TEST(LoadSettingsFile, permission_rule) {
  SKIP_WITHOUT_FILE_MODES();
  const std::string kSecret = "[Onboarding]\nInternalLogonPassword=x\n";
  const std::string kNoSecret = "[Onboarding]\nOnboardingServiceURL=https://h/onboarding\n";
  const struct {
    std::string text;
    unsigned mode;
    const char* expected;  // nullptr: accepted
  } cases[] = {
      {kSecret, 0600, nullptr},
      {kSecret, 0400, nullptr},
      {kSecret, 0640, "holds a secret and can be read by other users"},
      {kSecret, 0604, "holds a secret and can be read by other users"},
      {kSecret, 0620, "can be changed by other users"},
      {kSecret, 0602, "can be changed by other users"},
      {kNoSecret, 0644, nullptr},
      {kNoSecret, 0664, "can be changed by other users"},
      {"[Onboarding]\nServiceAPIKey=k\n", 0644, "holds a secret"},
      {"[Onboarding]\nDefaultLogonPassword=p\n", 0644, "holds a secret"},
      {"[Onboarding]\nDefaultLogonPassword=\n", 0644, nullptr},
  };
  TemporaryFolder root;
  const std::string path = root / "ZARNOOnboaringTool.ini";
  for (const auto& c : cases) {
    // The octal setting stays on the message stream, so a mode of 0640 is shown as 640 and not as
    // 416.
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " " << c.text);
    WriteFile(path, c.text, c.mode);
    if (!c.expected) {
      EXPECT_NO_THROW(LoadSettingsFile(path));
      continue;
    }
    try {
      LoadSettingsFile(path);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      // The blank after the path matters: errors about a line continue with a comma there, so this
      // pins an error about the file as a whole.
      EXPECT_THAT(e.what(), HasSubstr("Settings file " + path + " "));
      EXPECT_THAT(e.what(), HasSubstr(c.expected));
      EXPECT_THAT(e.what(), HasSubstr("run \"chmod 600 " + path + "\""));
    }
  }
}

// "/etc/.." followed by the absolute path leads back to the temporary file, so the given text
// starts with /etc while the file lies elsewhere. The rows with 0600 prove that this spelling
// reaches the file, which means the refusals at 0640 come from the mode.
TEST(LoadSettingsFile, the_etc_exception_holds_for_the_resolved_path_only) {
  SKIP_WITHOUT_FILE_MODES();
  const std::string kSecret = "[Onboarding]\nInternalLogonPassword=x\n";
  TemporaryFolder root;
  const std::string path = root / "ZARNOOnboaringTool.ini";
  const struct {
    std::string given;
    unsigned mode;
    bool accepted;
  } cases[] = {
      {"/etc/.." + path, 0640, false},
      {"/etc/../etc/.." + path, 0640, false},
      {path, 0640, false},
      {"/etc/.." + path, 0600, true},
      {path, 0600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " " << c.given);
    WriteFile(path, kSecret, c.mode);
    if (c.accepted) {
      EXPECT_NO_THROW(LoadSettingsFile(c.given));
      continue;
    }
    try {
      LoadSettingsFile(c.given);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr("holds a secret and can be read by other users"));
      // Advice to use 640 would be useless here, because that is the mode just refused for a file
      // outside /etc.
      EXPECT_THAT(e.what(), Not(HasSubstr("chmod 640")));
    }
  }
}

TEST(LoadSettingsFile, follows_a_link_to_a_file_and_refuses_what_is_no_file) {
  TemporaryFolder root;
  WriteFile(root / "real.ini", "[Onboarding]\nServiceAPIKey=k\n", 0600);
  // Stands before the link part because the skip below leaves the test, and the folder check
  // should run on systems without links as well.
  EXPECT_THROW(LoadSettingsFile(root.path().string()), SettingsError);  // a folder
  std::error_code noLinks;
  // The overload with an error code reports failure without throwing, which turns a system that
  // forbids links into a skip.
  fs::create_symlink(root / "real.ini", root / "link.ini", noLinks);
  if (noLinks) GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
  EXPECT_EQ(LoadSettingsFile(root / "link.ini").ServiceAPIKey, "k");
}

TEST(LoadSettingsFile, malformed_file_error_names_the_path) {
  TemporaryFolder root;
  WriteFile(root / "s.ini", "[Onboarding]\n\nbroken\n", 0600);
  try {
    LoadSettingsFile(root / "s.ini");
    ADD_FAILURE() << "accepted";
  } catch (const SettingsError& e) {
    // "/" binds tighter than "+", so the full path is built first and then joined with the text
    // around it.
    EXPECT_THAT(e.what(), HasSubstr("Settings file " + root / "s.ini" + ", line 3: "));
  }
}

}  // namespace
}  // namespace zarno::config
