#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/MessageBox.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "config/TVXConst.h"
#include "platform/Process.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestSupport.h"

namespace zarno::config {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::RecordingPresenter;
using test::ScopedEnvironment;
using test::TemporaryFolder;

TEST(SplitCommandLine, quotes_blanks_control_characters_and_the_leading_pair) {
  const struct {
    const char* line;
    std::vector<std::string> expected;
  } cases[] = {
      {"prog", {"prog"}},
      {"", {}},
      {"   ", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"prog  \t a\x01"
       "b\x1F"
       "c",
       {"prog", "a", "b", "c"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog /DEFAULTDIR:\"C:\\Program Files\\x\"", {"prog", "/DEFAULTDIR:C:\\Program Files\\x"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"unterminated stretch", {"prog", "unterminated stretch"}},
      {"prog \"\"a", {"prog", "a"}},
      {"prog \"\" a", {"prog", "a"}},
      {"prog \"\"\"a b\"", {"prog", "a b"}},
      {"prog a\"\"b", {"prog", "ab"}},
      {"prog \\\"a b\\\"", {"prog", "\\a b\\"}},  // no escape character
      {"prog \"", {"prog"}},
      {"\"C:\\My Programs\\tool.exe\" /HTML5", {"C:\\My Programs\\tool.exe", "/HTML5"}},
      {"prog x\xC3\xBC", {"prog", "x\xC3\xBC"}},  // bytes above 127 are no separators
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.expected);
  }
}

// Each test gets a recording presenter, a recording sleeper and its current directory back.
class StartOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousPresenter_ = base::SetMessagePresenter(&presenter_);
    startDirectory_ = platform::CurrentDirectory();
  }
  void TearDown() override {
    base::SetMessagePresenter(previousPresenter_);
    platform::ChangeCurrentDirectory(startDirectory_);
  }
  StartOptions Evaluate(const std::vector<std::string>& parameters) {
    return EvaluateParameters(parameters, [this](milliseconds wait) { waits.push_back(wait); });
  }

  std::vector<milliseconds> waits;
  RecordingPresenter presenter_;

 private:
  base::MessagePresenter* previousPresenter_ = nullptr;
  std::string startDirectory_;
};

TEST_F(StartOptionsTest, delay_waits_its_value_in_milliseconds) {
  const struct {
    std::vector<std::string> parameters;
    std::vector<milliseconds> expected;
  } cases[] = {
      {{"/DELAY:250"}, {milliseconds(250)}},
      {{"/delay:5"}, {milliseconds(5)}},
      {{"/DELAY:$10"}, {milliseconds(16)}},
      {{"/DELAY:"}, {}},
      {{"/DELAY:abc"}, {}},
      {{"/DELAY:10 "}, {}},
      {{"/DELAY:-500"}, {}},
      {{"/DELAY:0"}, {}},
      {{"/DELAY 10"}, {}},
      {{"/DELAY:3", "/DELAY:4"}, {milliseconds(3), milliseconds(4)}},
      {{"/DELAY:1", "/COMMAND:x", "/DELAY:2"}, {milliseconds(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parameters));
    waits.clear();
    Evaluate(c.parameters);
    EXPECT_EQ(waits, c.expected);
  }
}

TEST_F(StartOptionsTest, html5_is_a_flag_compared_as_a_whole) {
  const std::pair<std::string, bool> cases[] = {
      {"/HTML5", true},   {"/html5", true}, {"/Html5", true},      {"/HTML5:", false},
      {"/HTML5x", false}, {"HTML5", false}, {"/HTML5:yes", false}, {"/HTML", false},
  };
  for (const auto& [parameter, expected] : cases) {
    SCOPED_TRACE(parameter);
    EXPECT_EQ(Evaluate({parameter}).html5, expected);
  }
  EXPECT_FALSE(Evaluate({"/COMMAND:run", "/HTML5"}).html5);
}

TEST_F(StartOptionsTest, default_dir_changes_the_current_directory_as_written) {
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "MixedCase" / "Sub:Dir");
  const std::string target = (folder.path() / "MixedCase" / "Sub:Dir").string();
  Evaluate({"/defaultdir:" + target});
  EXPECT_EQ(fs::path(platform::CurrentDirectory()), fs::canonical(target));
  EXPECT_TRUE(presenter_.requests.empty());
}

TEST_F(StartOptionsTest, default_dir_that_cannot_be_entered_warns_and_keeps_the_directory) {
  TemporaryFolder folder;
  const std::string before = platform::CurrentDirectory();
  Evaluate({"/DEFAULTDIR:" + folder / "missing", "/DELAY:7"});
  EXPECT_EQ(platform::CurrentDirectory(), before);
  ASSERT_EQ(presenter_.requests.size(), 1u);
  EXPECT_EQ(presenter_.requests[0].text, "Cannot find default directory");
  EXPECT_EQ(presenter_.requests[0].caption, "Warning");
  EXPECT_EQ(presenter_.requests[0].type, base::MsgDlgType::mtWarning);
  EXPECT_EQ(presenter_.requests[0].buttons, base::MsgDlgButtons{base::mbOK});
  // Handling goes on after the box.
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(7)});
}

TEST_F(StartOptionsTest, each_default_dir_acts_in_turn) {
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "a" / "b");
  Evaluate({"/DEFAULTDIR:" + folder / "a", "/DEFAULTDIR:b"});
  EXPECT_EQ(fs::path(platform::CurrentDirectory()), fs::canonical(folder.path() / "a" / "b"));
}

TEST_F(StartOptionsTest, command_ends_the_evaluation_and_keeps_the_rest) {
  TemporaryFolder folder;
  const std::string before = platform::CurrentDirectory();
  const StartOptions options =
      Evaluate({"/ZARNOQRT97", "/command:notepad", "/DEFAULTDIR:" + folder.path().string(), "x"});
  EXPECT_EQ(
      options.command,
      (std::vector<std::string>{"/command:notepad", "/DEFAULTDIR:" + folder.path().string(), "x"}));
  EXPECT_EQ(platform::CurrentDirectory(), before);
}

TEST_F(StartOptionsTest, known_and_unknown_options_have_no_effect) {
  const std::string before = platform::CurrentDirectory();
  const StartOptions options =
      Evaluate({"/USERNAME:scott", "/PASSWORT:x", "/MANDANT:7", "/TOUCH", "/LOGALLSQLERRORS",
                "/UNKNOWN:1", "plain", "-platform", "offscreen"});
  EXPECT_FALSE(options.html5);
  EXPECT_TRUE(options.command.empty());
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(presenter_.requests.empty());
  EXPECT_EQ(platform::CurrentDirectory(), before);
}

TEST(AcceptedOptions, keys_need_their_colon_and_flags_must_not_have_one) {
  const std::pair<const char*, bool> cases[] = {
      {"/USERNAME:scott", true}, {"/username:", true}, {"/ICON:x", true},
      {"/BATCHID:12", true},     {"/USERNAME", false}, {"/TOUCH", true},
      {"/touch", true},          {"/TOUCH:", false},   {"/TOUCHES", false},
      {"/RESETPASSWORD", true},  {"/DELAY:5", false},  {"/HTML5", false},
  };
  for (const auto& [parameter, expected] : cases) {
    SCOPED_TRACE(parameter);
    EXPECT_EQ(IsAcceptedOption(parameter), expected);
  }
}

TEST(ValueLength, option_values_are_cut_at1024_characters) {
  // Observable through /DEFAULTDIR: a value of 1024 "a" plus more is a different folder.
  TemporaryFolder folder;
  RecordingPresenter presenter;
  base::MessagePresenter* previous = base::SetMessagePresenter(&presenter);
  const std::string before = platform::CurrentDirectory();
  std::string path = folder.path().string();
  while (base::CodePointCount(path) < 1024) path += "/a";
  fs::create_directories(path.substr(0, 1024));
  // Windows keeps the current directory to MAX_PATH (260) characters.
  const bool longCurrentDirectory =
      !platform::ChangeCurrentDirectory(path.substr(0, 1024)) &&
      fs::path(platform::CurrentDirectory()) == fs::canonical(path.substr(0, 1024));
  platform::ChangeCurrentDirectory(before);
  if (!longCurrentDirectory) {
    base::SetMessagePresenter(previous);
    GTEST_SKIP() << "a folder of 1024 characters cannot be the current directory here";
  }
  EvaluateParameters({"/DEFAULTDIR:" + path.substr(0, 1024) + "zzz"}, SleepFor);
  EXPECT_EQ(fs::path(platform::CurrentDirectory()), fs::canonical(path.substr(0, 1024)));
  EXPECT_TRUE(presenter.requests.empty());
  platform::ChangeCurrentDirectory(before);
  base::SetMessagePresenter(previous);
}

// A temporary home for the user's and the machine-wide Documents folder.
class ConfigurationFoldersTest : public ::testing::Test {
 protected:
  TemporaryFolder root_;
  ScopedEnvironment documents_{"ZARNO_DOCUMENTS_DIR", root_ / "home/Documents"};
  ScopedEnvironment common_{"ZARNO_COMMON_DOCUMENTS_DIR", root_ / "machine/documents"};
  const fs::path system_ = root_.path() / "machine/documents/TVX-Software/ZARNO/TVXINI";
  const fs::path user_ = root_.path() / "home/Documents/TVX-Software/ZARNO/TVXINI";
};

TEST_F(ConfigurationFoldersTest, creates_both_folders_with_their_parents) {
  const ConfigurationFolders folders = PrepareConfigurationFolders(false);
  EXPECT_TRUE(fs::is_directory(system_));
  EXPECT_TRUE(fs::is_directory(user_));
  EXPECT_EQ(folders.system, system_.string() + "/");
  EXPECT_EQ(folders.user, user_.string() + "/");
}

TEST_F(ConfigurationFoldersTest, html5_creates_only_the_machine_wide_documents_folder) {
  PrepareConfigurationFolders(true);
  EXPECT_TRUE(fs::is_directory(root_.path() / "machine/documents"));
  EXPECT_FALSE(fs::exists(root_.path() / "machine/documents/TVX-Software"));
  EXPECT_FALSE(fs::exists(root_.path() / "home"));
}

TEST_F(ConfigurationFoldersTest, second_start_creates_nothing_new_and_keeps_what_is_there) {
  PrepareConfigurationFolders(false);
  { std::ofstream(user_ / "TVXLocal.INI") << "[x]\n"; }
  const auto entriesBefore = std::distance(fs::recursive_directory_iterator(root_.path()),
                                           fs::recursive_directory_iterator());
  PrepareConfigurationFolders(false);
  const auto entriesAfter = std::distance(fs::recursive_directory_iterator(root_.path()),
                                          fs::recursive_directory_iterator());
  EXPECT_EQ(entriesAfter, entriesBefore);
  std::ifstream kept(user_ / "TVXLocal.INI");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "[x]");
}

TEST_F(ConfigurationFoldersTest, a_folder_that_cannot_be_made_is_skipped_silently) {
  // The machine-wide folder's parent is a file, so nothing can be made below it.
  { std::ofstream(root_ / "machine") << "not a folder"; }
  const ConfigurationFolders folders = PrepareConfigurationFolders(false);
  EXPECT_EQ(folders.system, "");
  EXPECT_TRUE(fs::is_directory(user_));
}

TEST_F(ConfigurationFoldersTest,
       an_empty_documents_lookup_skips_the_folder_instead_of_using_the_root) {
  // The user's Documents folder cannot be made, so its lookup gives the empty text.
  { std::ofstream(root_ / "home") << "not a folder"; }
  ASSERT_EQ(base::GetSpecialFolderPath(5, true), "");
  const ConfigurationFolders folders = PrepareConfigurationFolders(false);
  EXPECT_EQ(folders.user, "");
  EXPECT_FALSE(fs::exists("/TVX-Software"));
  EXPECT_TRUE(fs::is_directory(system_));
}

// The module form in start-table order: a "/DEFAULTDIR:" is in force when the folders are made.
TEST_F(StartOptionsTest, default_dir_is_in_force_when_the_folders_are_made) {
  TemporaryFolder root;
  ScopedEnvironment documents("ZARNO_DOCUMENTS_DIR", std::string("relative-documents"));
  ScopedEnvironment common("ZARNO_COMMON_DOCUMENTS_DIR", root / "machine");
  std::vector<milliseconds> recorded;
  const Sleeper previous = SetSleeper([&](milliseconds wait) { recorded.push_back(wait); });
  SetProcessParameters({"/DELAY:12", "/DEFAULTDIR:" + root.path().string()});
  ParseCommandLineParameters();
  InitTVXConst();
  EXPECT_EQ(recorded, std::vector<milliseconds>{milliseconds(12)});
  EXPECT_FALSE(HTML5Given());
  EXPECT_TRUE(fs::is_directory(root.path() / "relative-documents/TVX-Software/ZARNO/TVXINI"));
  EXPECT_EQ(ConfigFolders().user, "relative-documents/TVX-Software/ZARNO/TVXINI/");
  ReleaseTVXConst();
  EXPECT_EQ(ConfigFolders().user, "");
  SetSleeper(previous);
  SetProcessParameters({});
}

TEST(ProcessParameters, are_the_arguments_after_the_program_name) {
  const char* argv[] = {"prog", "/HTML5", "a b"};
  SetProcessParameters(3, argv);
  EXPECT_EQ(ProcessParameters(), (std::vector<std::string>{"/HTML5", "a b"}));
  ParseCommandLineParameters();
  EXPECT_TRUE(HTML5Given());
  ReleaseTVXConst();
  EXPECT_FALSE(HTML5Given());
  SetProcessParameters({});
}

}  // namespace
}  // namespace zarno::config
