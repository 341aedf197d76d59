// Child processes started, waited for and stopped; other processes' command lines; the
// environment; the random source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/Process.h"
#include "platform/ProcessHardening.h"
#include "platform/Random.h"
#include "tests/support/TestSupport.h"

namespace tvx::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TemporaryFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

ChildLaunch Shell(const std::string& script, fs::path outputFile = {}) {
  return {{"/bin/sh", "-c", script}, CurrentEnvironment(), std::move(outputFile)};
}

// Whether `pid` has gone within a few seconds (a child another process waits for).
bool GoesAway(ProcessId pid) {
  for (int step = 0; step < 250; ++step) {
    if (!ProcessArguments(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ChildProcess, wait_gives_the_exit_status_or_the_signal) {
  ChildProcess exits(Shell("exit 3"));
  EXPECT_EQ(exits.Wait(), 3);
  EXPECT_FALSE(exits.Running());
  EXPECT_EQ(exits.Wait(), 3);

  ChildProcess killed(Shell("kill -KILL $$"));
  EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
}

TEST(ChildProcess, stop_ends_a_child_that_runs_on) {
  ChildProcess child(Shell("exec sleep 30"));
  EXPECT_TRUE(child.Running());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Stop(), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(child.Running());

  // One that does not heed the request is killed after the grace time.
  ChildProcess stubborn(Shell("trap '' TERM; echo ready; exec sleep 30"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(stubborn.Stop(std::chrono::milliseconds(100)), 128 + SIGKILL);
}

TEST(ChildProcess, output_goes_to_a_file_of_the_owner_alone) {
  TemporaryFolder folder;
  const fs::path log = folder.path() / "child.log";
  ChildProcess child(Shell("echo out; echo err >&2", log));
  ASSERT_EQ(child.Wait(), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "out\nerr\n");
  struct stat status {};
  ASSERT_EQ(::stat(log.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u);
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
  ChildProcess child({{"/bin/sh", "-c", "echo \"$TVX_CHILD_VALUE\""},
                      EnvironmentWith("TVX_CHILD_VALUE", "given"),
                      log});
  ASSERT_EQ(child.Wait(), 0);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "given");
}

TEST(ChildProcess, stop_child_on_signal_ends_the_child_when_the_parent_is_interrupted) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // The interrupted program: it starts a child, guards it and is sent SIGTERM.
    ::close(ends[0]);
    ChildProcess child(Shell("exec sleep 30"));
    const StopChildOnSignal guard(child);
    const ProcessId pid = child.Pid();
    if (::write(ends[1], &pid, sizeof pid) != sizeof pid) ::_exit(2);
    ::kill(::getpid(), SIGTERM);
    ::_exit(3);  // not reached: the signal's usual course ends the program
  }
  ::close(ends[1]);
  ProcessId child = 0;
  const ssize_t count = ::read(ends[0], &child, sizeof child);
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_EQ(count, static_cast<ssize_t>(sizeof child));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(GoesAway(child));
}

TEST(ChildProcess, a_guard_restores_the_handlers_it_found) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  {
    ChildProcess child(Shell("exec sleep 30"));
    const StopChildOnSignal guard(child);
    struct sigaction during {};
    ::sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);  // ignored before, so ignored still
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_DFL);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  ::sigaction(SIGHUP, &before, nullptr);
}

// In a child of its own, which then crashes in an empty folder: the test program keeps its
// limits, and the kernel says whether it wrote a core.
TEST(ProcessHardening, a_crash_after_disabling_core_dumps_writes_no_core) {
  const TemporaryFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;  // as large as allowed, as `ulimit -c unlimited` would
    ::setrlimit(RLIMIT_CORE, &limit);
    if (::chdir(folder.path().c_str()) != 0) ::_exit(10);
    DisableCoreDumps();
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0) ::_exit(11);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(12);
    ::signal(SIGSEGV, SIG_DFL);  // a sanitizer's own handler would end the child otherwise
    ::raise(SIGSEGV);
    ::_exit(13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The probe says by its exit status whether the crypto library had cleaned up before the
// program's last exit handler: it does by default, and not once asked to skip it.
TEST(CryptoCleanup, skipping_leaves_the_library_as_it_is_at_exit) {
  const struct {
    const char* argument;
    int status;
  } cases[] = {{"default", 3}, {"skip", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ChildProcess probe({{CRYPTO_CLEANUP_PROBE, c.argument}, CurrentEnvironment(), {}});
    EXPECT_EQ(probe.Wait(), c.status);
  }
}

TEST(Process, arguments_of_a_running_process_and_none_once_it_has_ended) {
  const auto own = ProcessArguments(CurrentProcessId());
  ASSERT_TRUE(own);
  EXPECT_THAT(own->front(), HasSubstr("platform_tests"));

  ChildProcess child({{"/bin/sleep", "29", "1"}, CurrentEnvironment(), {}});
  // The program's start may still be under way: its command line is set up last.
  for (int step = 0; step < 250 && !ProcessArguments(child.Pid()); ++step)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_THAT(ProcessArguments(child.Pid()),
              ::testing::Optional(ElementsAre("/bin/sleep", "29", "1")));
  AskProcessToEnd(child.Pid());
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
  EXPECT_EQ(ProcessArguments(child.Pid()), std::nullopt);
  EXPECT_EQ(ProcessArguments(0), std::nullopt);
  EXPECT_EQ(ProcessArguments(-1), std::nullopt);
}

TEST(Process, runnable_programs_are_executable_regular_files) {
  TemporaryFolder folder;
  const fs::path script = folder.path() / "script";
  std::ofstream(script) << "#!/bin/sh\n";
  fs::permissions(script, static_cast<fs::perms>(0644));
  EXPECT_FALSE(IsRunnableProgram(script));
  fs::permissions(script, static_cast<fs::perms>(0755));
  EXPECT_TRUE(IsRunnableProgram(script));
  EXPECT_FALSE(IsRunnableProgram(folder.path()));
  EXPECT_FALSE(IsRunnableProgram(folder.path() / "missing"));
}

TEST(Environment, set_values_show_in_the_environment_and_for_children) {
  const ScopedEnvironment restore("TVX_PLATFORM_TEST", std::nullopt);
  EXPECT_EQ(EnvironmentValue("TVX_PLATFORM_TEST"), std::nullopt);
  SetEnvironmentValue("TVX_PLATFORM_TEST", "one");
  EXPECT_EQ(EnvironmentValue("TVX_PLATFORM_TEST"), "one");
  SetEnvironmentValue("TVX_PLATFORM_TEST", "");
  EXPECT_EQ(EnvironmentValue("TVX_PLATFORM_TEST"), "");
  const auto current = CurrentEnvironment();
  EXPECT_EQ(std::count(current.begin(), current.end(), "TVX_PLATFORM_TEST="), 1);

  const auto changed = EnvironmentWith("TVX_PLATFORM_TEST", "two");
  EXPECT_EQ(std::count_if(
                changed.begin(), changed.end(),
                [](const std::string& entry) { return entry.starts_with("TVX_PLATFORM_TEST="); }),
            1);
  EXPECT_EQ(std::count(changed.begin(), changed.end(), "TVX_PLATFORM_TEST=two"), 1);
  EXPECT_EQ(EnvironmentValue("TVX_PLATFORM_TEST"), "");  // this process's stays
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
}  // namespace tvx::platform
