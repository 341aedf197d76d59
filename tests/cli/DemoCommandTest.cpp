// zarno-onboard demo end to end in a temporary folder without a display: the folder set up,
// the simulator started as a child and stopped, the run log printed; a second run reuses the
// database and the settings and finds every row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "config/SettingsFolders.h"
#include "demo/DemoSetup.h"
#include "platform/ChildProcess.h"
#include "platform/FileAccess.h"
#include "platform/Process.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

namespace fs = std::filesystem;

class DemoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Unset("DISPLAY");
    environment_.Unset("WAYLAND_DISPLAY");
    environment_.Unset("ZARNO_ONBOARDING_SETTINGS");
    // The build tree's simulator, found the way an installation finds it on PATH.
    environment_.Set("PATH", testsupport::DatahubSimExecutable().parent_path().string() +
                                 platform::SearchPathSeparator() +
                                 platform::EnvironmentValue("PATH").value_or(""));
  }

  // Runs the demo; its output may show the demo key and PIN, never the generated secrets.
  CliResult Demo() {
    const CliResult result = RunCli({"demo", "--no-wizard", "--dir", folder_.string()}, "", false);
    const config::Settings settings =
        config::LoadSettingsFile((folder_ / config::kSettingsFileName).string());
    for (const std::string& secret :
         {settings.ServiceAPIKey, settings.InternalLogonPassword, settings.DefaultLogonPassword,
          std::string("demo-queue-pw"), std::string("demo-zip-pw")}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
    }
    return result;
  }

  // HTTPS, or plain HTTP where this build's simulator serves no HTTPS.
  static platform::ProcessId SimulatorPid(const std::string& out) {
    std::smatch match;
    const std::regex pattern(
        R"(DataHUB simulator https?://127\.0\.0\.1:\d+/onboarding \(process (\d+)\))");
    if (!std::regex_search(out, match, pattern)) return -1;
    return std::stoll(match[1]);
  }

  static void ExpectProcessGone(platform::ProcessId pid) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::ProcessArguments(pid), std::nullopt);
  }

  static std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  ScopedEnvironment environment_;
  testsupport::TempDir temp_;
  fs::path folder_ = temp_.Path() / "demo folder";  // a blank in the path on purpose
};

TEST_F(DemoCommandTest, sets_up_runs_and_reuses_everything_in_its_folder) {
  const CliResult first = Demo();
  ASSERT_EQ(first.status, kExitOk) << first.out << first.err;
  const std::vector<std::string> lines = Lines(first.out);
  EXPECT_EQ(CountOf(lines, "Onboarding key: DEMO-ONBOARD-0001"), 1u) << first.out;
  EXPECT_EQ(CountOf(lines, "Onboarding PIN: 123456"), 1u);
  EXPECT_EQ(CountOf(lines, "  -> Unternehmen -> Insert"), 1u) << first.out;
  EXPECT_EQ(CountOf(lines, "  -> E-Mail Firma -> Insert"), 2u);
  EXPECT_EQ(CountOf(lines, "Onboarding abgeschlossen."), 1u);
  EXPECT_NE(first.out.find("(created)"), std::string::npos);
  EXPECT_NE(first.out.find("\nDatenbank: XE\nMandant: 1\nBenutzer-ID: SYSDBA\nDatum: "),
            std::string::npos);
  ExpectProcessGone(SimulatorPid(first.out));

  // Everything lives in the folder; the files that hold secrets are the owner's alone. A
  // simulator without HTTPS needs no certificates.
  std::vector<std::string> files{"ZARNOOnboaringTool.ini", "demo.db", "datahub-sim.json", "."};
  if (testsupport::SimServesHttps())
    files.insert(files.end(), {"server.key", "ca.pem", "server.pem"});
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(folder_ / name));
    if (!name.ends_with(".pem") && platform::FileModesGuardAccess()) {
      EXPECT_EQ(
          fs::status(folder_ / name).permissions() & (fs::perms::group_all | fs::perms::others_all),
          fs::perms::none);
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "ca.key"));  // the CA signs once, its key is not kept
  const config::Settings settings =
      config::LoadSettingsFile((folder_ / config::kSettingsFileName).string());
  EXPECT_EQ(settings.ServiceAPIKey.size(), demo::kApiKeyLength);
  EXPECT_EQ(settings.ServiceCAFile,
            testsupport::SimServesHttps() ? (folder_ / "ca.pem").string() : "");
  EXPECT_EQ(settings.EmbeddedDatabaseFile("XE"), (folder_ / "demo.db").string());
  const auto fixture = nlohmann::json::parse(std::ifstream(folder_ / "datahub-sim.json"));
  EXPECT_EQ(fixture["apiKeys"], nlohmann::json::array({settings.ServiceAPIKey}));
  // The same file afterwards, not one made anew (on Windows the C runtime gives no file number).
  struct stat databaseBefore {};
  ::stat((folder_ / "demo.db").string().c_str(), &databaseBefore);

  const CliResult second = Demo();
  ASSERT_EQ(second.status, kExitOk) << second.out << second.err;
  const std::vector<std::string> again = Lines(second.out);
  EXPECT_NE(second.out.find("(reused)"), std::string::npos);
  EXPECT_EQ(CountOf(again, "  -> Unternehmen -> Exists"), 2u) << second.out;
  EXPECT_EQ(CountOf(again, "  -> E-Mail Unternehmen -> Edit"), 2u);
  EXPECT_EQ(CountOf(again, "  -> E-Mail Firma -> Edit"), 2u);
  EXPECT_EQ(CountOf(again, "  -> E-Mail Firma -> Insert"), 0u);
  ExpectProcessGone(SimulatorPid(second.out));
  EXPECT_NE(SimulatorPid(second.out), SimulatorPid(first.out));

  const config::Settings reused =
      config::LoadSettingsFile((folder_ / config::kSettingsFileName).string());
  EXPECT_EQ(reused.ServiceAPIKey, settings.ServiceAPIKey);
  EXPECT_EQ(reused.InternalLogonPassword, settings.InternalLogonPassword);
  EXPECT_EQ(reused.DefaultLogonPassword, settings.DefaultLogonPassword);
  // The port of the second simulator is in the settings.
  EXPECT_NE(second.out.find(reused.OnboardingServiceURL + " (process"), std::string::npos);
  struct stat databaseAfter {};
  ::stat((folder_ / "demo.db").string().c_str(), &databaseAfter);
  EXPECT_EQ(databaseAfter.st_ino, databaseBefore.st_ino);
}

TEST_F(DemoCommandTest, lost_settings_get_new_passwords_that_the_database_takes) {
  ASSERT_EQ(Demo().status, kExitOk);
  fs::remove(folder_ / config::kSettingsFileName);
  const CliResult again = Demo();
  EXPECT_EQ(again.status, kExitOk) << again.out << again.err;
  EXPECT_NE(again.out.find("(reused)"), std::string::npos);
}

TEST_F(DemoCommandTest, a_simulator_an_interrupted_demo_left_running_is_stopped) {
  ASSERT_EQ(Demo().status, kExitOk);
  // As a demo killed outright leaves it: the simulator of this folder still running.
  const fs::path fixture = folder_ / "datahub-sim.json";
  testsupport::ChildSim stale(fixture, testsupport::SimTransport::kHttp,
                              {"--pid-file", (folder_ / "datahub-sim.pid").string()});
  ASSERT_NE(platform::ProcessArguments(stale.Pid()), std::nullopt);
  ASSERT_EQ(Demo().status, kExitOk);
  // It had ended after SIGTERM, cleanly; where a stop ends a process at once, the demo has
  // ended it so.
  EXPECT_EQ(stale.Stop(), platform::StopAsksChildToEnd() ? 0 : 128 + 15);
}

// Another user's links in the demo folder must not make the demo write to their targets: a
// folder others may change is refused (with the fix), and links left in a private folder are
// replaced, never followed.
TEST_F(DemoCommandTest, refuses_a_shared_folder_and_never_writes_through_a_link) {
  if (platform::FileModesGuardAccess()) {
    fs::create_directory(folder_);
    fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    const CliResult shared = RunCli({"demo", "--dir", folder_.string()}, "", false);
    EXPECT_EQ(shared.status, kExitUsage);
    EXPECT_NE(shared.err.find("Demo folder " + folder_.string() +
                              " can be changed by other users; run \"chmod 700 " +
                              folder_.string() + "\""),
              std::string::npos)
        << shared.err;
    EXPECT_FALSE(fs::exists(folder_ / config::kSettingsFileName));
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
  }
  fs::create_directories(folder_);
  const fs::path target = temp_.Path() / "target";
  std::ofstream(target) << "keep\n";
  for (const char* name : {"datahub-sim.log", "datahub-sim.port.tmp", "datahub-sim.pid.tmp",
                           "datahub-sim.port.new", "datahub-sim.pid.new"}) {
    std::error_code linkError;
    fs::create_symlink(target, folder_ / name, linkError);
    if (linkError) GTEST_SKIP() << "no links on this system: " << linkError.message();
  }
  ASSERT_EQ(Demo().status, kExitOk);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
  EXPECT_FALSE(fs::is_symlink(folder_ / "datahub-sim.log"));
}

// Without --dir the demo lives in the user's data folder of the system ($XDG_DATA_HOME on Linux,
// %LOCALAPPDATA% on Windows), which needs no HOME; --help names that default, and the run says
// why it is not the wizard's.
TEST_F(DemoCommandTest, without_dir_uses_the_systems_data_folder_and_help_names_it) {
  environment_.Unset("HOME");
  environment_.Set("XDG_DATA_HOME", temp_.Path().string());
  environment_.Set("LOCALAPPDATA", temp_.Path().string());
  const CliResult run = RunCli({"demo", "--no-wizard"}, "", false);
  ASSERT_EQ(run.status, kExitOk) << run.out << run.err;
  EXPECT_TRUE(fs::exists(temp_.Path() / "zarno-onboarding" / "demo" / config::kSettingsFileName));
  EXPECT_NE(
      run.out.find("The wizard was not asked for (--no-wizard): the same run as zarno-onboard "
                   "run --database XE"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("No display"), std::string::npos);

  const std::string help = RunCli({"--help"}).out;
  const std::string shown = config::DefaultDemoFolder().shownInHelp;
  EXPECT_NE(help.find("(default\n      " + shown + "): a demo tenant"), std::string::npos) << help;
  EXPECT_NE(
      shown.find(fs::path::preferred_separator == L'\\' ? "%LOCALAPPDATA%\\zarno-onboarding\\demo"
                                                        : "$XDG_DATA_HOME/zarno-onboarding/demo"),
      std::string::npos)
      << shown;

  environment_.Unset("XDG_DATA_HOME");
  environment_.Unset("LOCALAPPDATA");
  const CliResult unset = RunCli({"demo", "--no-wizard"}, "", false);
  EXPECT_NE(unset.status, kExitOk);
  EXPECT_NE(unset.err.find(" is not set: name the demo folder with --dir"), std::string::npos)
      << unset.err;
}

TEST_F(DemoCommandTest, usage) {
  EXPECT_EQ(RunCli({"demo", "extra"}).status, kExitUsage);
  EXPECT_EQ(RunCli({"demo", "--dir"}).status, kExitUsage);
}

}  // namespace
}  // namespace zarno::cli::testing
