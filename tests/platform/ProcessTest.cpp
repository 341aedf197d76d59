// Child processes started, waited for and stopped; other processes' command lines; the
// environment; the random source. The child is a small program of the tests, on every system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/FileAccess.h"
#include "platform/Process.h"
#include "platform/Random.h"
#include "tests/support/TestSupport.h"

namespace zarno::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TemporaryFolder;
using ::testing::HasSubstr;

// 128 + SIGTERM, as Stop gives it on every system.
constexpr int kStoppedStatus = 128 + 15;

// The test child with its steps (test_child.cpp).
ChildLaunch Child(std::vector<std::string> steps, fs::path outputFile = {},
                  std::vector<std::string> environment = CurrentEnvironment()) {
  steps.insert(steps.begin(), TEST_CHILD);
  return {std::move(steps), std::move(environment), std::move(outputFile)};
}

std::string TextOf(const fs::path& file) {
  std::ifstream in(file);  // text mode: on Windows a CR LF reads as a line break
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ChildProcess, wait_gives_the_exit_status) {
  ChildProcess exits(Child({"exit", "3"}));
  EXPECT_EQ(exits.Wait(), 3);
  EXPECT_FALSE(exits.Running());
  EXPECT_EQ(exits.Wait(), 3);
}

TEST(ChildProcess, stop_ends_a_child_that_runs_on) {
  ChildProcess child(Child({"sleep", "30"}));
  EXPECT_TRUE(child.Running());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Stop(), kStoppedStatus);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, output_goes_to_a_file_of_the_owner_alone) {
  TemporaryFolder folder;
  const fs::path log = folder.path() / "child.log";
  ChildProcess child(Child({"out", "out", "err", "err"}, log));
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(TextOf(log), "out\nerr\n");
  if (FileModesGuardAccess()) {
    EXPECT_EQ(fs::status(log).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
  }
}

// An earlier file at the output path is replaced, and a link put there is removed, not
// followed: the file it points at keeps its content.
TEST(ChildProcess, the_output_file_is_made_anew_and_never_through_a_link) {
  TemporaryFolder folder;
  const fs::path log = folder.path() / "child.log";
  const fs::path target = folder.path() / "target";
  std::ofstream(log) << "earlier run, a longer text\n";
  ChildProcess first(Child({"out", "new"}, log));
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(TextOf(log), "new\n");

  std::ofstream(target) << "keep\n";
  fs::remove(log);
  std::error_code linkError;
  fs::create_symlink(target, log, linkError);
  if (linkError) GTEST_SKIP() << "no links on this system: " << linkError.message();
  ChildProcess second(Child({"out", "new"}, log));
  ASSERT_EQ(second.Wait(), 0);
  EXPECT_EQ(TextOf(target), "keep\n");
  EXPECT_FALSE(fs::is_symlink(log));
  EXPECT_EQ(TextOf(log), "new\n");
}

TEST(ChildProcess, a_program_that_cannot_start_is_named) {
  try {
    ChildProcess child({{"/nonexistent/program"}, CurrentEnvironment(), {}});
    // posix_spawn may report the failure as the child's exit status 127 instead.
    EXPECT_EQ(child.Wait(), 127);
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot start /nonexistent/program"));
  }
}

TEST(ChildProcess, the_environment_is_the_one_given) {
  TemporaryFolder folder;
  const fs::path log = folder.path() / "env.log";
  ChildProcess child(
      Child({"env", "ZARNO_CHILD_VALUE"}, log, EnvironmentWith("ZARNO_CHILD_VALUE", "given")));
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(TextOf(log), "given\n");
}

// Whatever environment a child is given, the tool's secrets stay with this process, unless
// they are handed over on purpose; on Windows also when their names are spelt in another case.
TEST(ChildProcess, the_secret_variables_are_withheld_from_a_child) {
  TemporaryFolder folder;
  std::vector<std::string> environment = CurrentEnvironment();
  environment.insert(environment.end(), {"ZARNO_PASSWORD=pass-word", "ZARNO_ONBOARDING_PIN=1234",
                                         "ZARNO_CHILD_VALUE=kept"});
  std::vector<std::string> steps;
  for (const char* name : kSecretVariables) steps.insert(steps.end(), {"env", name});
  steps.insert(steps.end(), {"env", "ZARNO_CHILD_VALUE"});
  const struct {
    SecretVariables secrets;
    const char* expected;
  } cases[] = {
      {SecretVariables::Withheld, "\n\nkept\n"},
      {SecretVariables::HandedOver, "pass-word\n1234\nkept\n"},
  };
  for (const auto& c : cases) {
    const fs::path log = folder.path() / "env.log";
    ChildLaunch launch = Child(steps, log, environment);
    launch.secrets = c.secrets;
    ChildProcess child(launch);
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(TextOf(log), c.expected);
  }
  EXPECT_THAT(std::vector<std::string>(std::begin(kSecretVariables), std::end(kSecretVariables)),
              ::testing::ElementsAre("ZARNO_PASSWORD", "ZARNO_ONBOARDING_PIN"));
}

TEST(Process, a_running_process_has_arguments_and_one_that_has_ended_none) {
  const auto own = ProcessArguments(CurrentProcessId());
  ASSERT_TRUE(own);
  EXPECT_THAT(own->front(), HasSubstr("platform_tests"));

  ChildProcess child(Child({"sleep", "29"}));
  // The program's start may still be under way: until the new program runs, the process shows
  // no command line or still this one's.
  const auto started = [&child] {
    const auto arguments = ProcessArguments(child.Pid());
    return arguments && !arguments->empty() &&
           arguments->front().find("platform_test_child") != std::string::npos;
  };
  for (int step = 0; step < 1000 && !started(); ++step)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto running = ProcessArguments(child.Pid());
  ASSERT_TRUE(running);
  EXPECT_THAT(running->front(), HasSubstr("platform_test_child"));
  EXPECT_EQ(child.Stop(), kStoppedStatus);
  EXPECT_EQ(ProcessArguments(child.Pid()), std::nullopt);
  EXPECT_EQ(ProcessArguments(0), std::nullopt);
  EXPECT_EQ(ProcessArguments(-1), std::nullopt);
}

TEST(Process, current_directory_changes_only_on_success) {
  const std::string before = CurrentDirectory();
  TemporaryFolder folder;
  EXPECT_FALSE(ChangeCurrentDirectory(folder.path().string()));
  EXPECT_EQ(fs::path(CurrentDirectory()), fs::canonical(folder.path()));
  const std::error_code error = ChangeCurrentDirectory(folder / "missing");
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(fs::path(CurrentDirectory()), fs::canonical(folder.path()));
  EXPECT_TRUE(ChangeCurrentDirectory(""));
  EXPECT_FALSE(ChangeCurrentDirectory(before));
}

TEST(Process, module_file_name_is_this_program) {
  EXPECT_EQ(fs::path(ModuleFileName()).filename(), ProgramFileName("platform_tests"));
  // The folder ends with a separator, and the file's name follows it.
  EXPECT_EQ(ModuleFolder() + fs::path(ModuleFileName()).filename().string(), ModuleFileName());
  EXPECT_EQ(fs::path(ModuleFolder()).parent_path(), fs::path(ModuleFileName()).parent_path());
}

TEST(Environment, set_values_show_in_the_environment_and_for_children) {
  const ScopedEnvironment restore("ZARNO_PLATFORM_TEST", std::nullopt);
  EXPECT_EQ(EnvironmentValue("ZARNO_PLATFORM_TEST"), std::nullopt);
  SetEnvironmentValue("ZARNO_PLATFORM_TEST", "one");
  EXPECT_EQ(EnvironmentValue("ZARNO_PLATFORM_TEST"), "one");
  SetEnvironmentValue("ZARNO_PLATFORM_TEST", "");
  EXPECT_EQ(EnvironmentValue("ZARNO_PLATFORM_TEST"), "");
  const auto current = CurrentEnvironment();
  EXPECT_EQ(std::count(current.begin(), current.end(), "ZARNO_PLATFORM_TEST="), 1);

  const auto changed = EnvironmentWith("ZARNO_PLATFORM_TEST", "two");
  EXPECT_EQ(std::count_if(
                changed.begin(), changed.end(),
                [](const std::string& entry) { return entry.starts_with("ZARNO_PLATFORM_TEST="); }),
            1);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), "ZARNO_PLATFORM_TEST=two"), 1);
  EXPECT_EQ(EnvironmentValue("ZARNO_PLATFORM_TEST"), "");  // this process's stays
}

TEST(Random, fills_every_byte_and_never_repeats) {
  // Every byte value shows in each half of a long draw; a buffer left partly unfilled would not
  // (the chance that a value is missing from 50000 random bytes is below 1e-80).
  std::vector<std::byte> bytes(100000, std::byte{0});
  RandomBytes(bytes);
  const auto half = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
  EXPECT_EQ(std::set<std::byte>(bytes.begin(), half).size(), 256u);
  EXPECT_EQ(std::set<std::byte>(half, bytes.end()).size(), 256u);

  std::set<std::vector<std::byte>> draws;
  for (int draw = 0; draw < 100; ++draw) {
    std::vector<std::byte> key(16);
    RandomBytes(key);
    EXPECT_TRUE(draws.insert(key).second) << draw;
  }
  RandomBytes(std::span<std::byte>());  // nothing asked, nothing done
}

}  // namespace
}  // namespace zarno::platform
