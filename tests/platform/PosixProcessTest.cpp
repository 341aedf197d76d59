// The POSIX side of child processes and of the process itself: signals, the shell's own ways
// of ending, the command line read back, executable modes and core dumps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/ProcessHardening.h"
#include "tests/support/TestSupport.h"

namespace zarno::platform {
namespace {

namespace fs = std::filesystem;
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

TEST(ChildProcess, the_signal_that_ended_a_child_is_its_status) {
  ChildProcess killed(Shell("kill -KILL $$"));
  EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
}

TEST(ChildProcess, stop_kills_a_child_that_does_not_heed_the_request) {
  ChildProcess stubborn(Shell("trap '' TERM; echo ready; exec sleep 30"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(stubborn.Stop(std::chrono::milliseconds(100)), 128 + SIGKILL);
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

// The signal masks of /proc/PID/status ("SigBlk", "SigIgn"), as numbers.
unsigned long long SignalMask(ProcessId pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  return ~0ull;
}

TEST(ChildProcess, starts_with_no_signal_blocked_and_a_broken_pipe_ending_it) {
  // As the browser gateway runs: its end requests held back, broken pipes ignored.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &endSignals, &before), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction pipeBefore {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &pipeBefore), 0);
  {
    ChildProcess child(Shell("exec sleep 30"));
    // The shell has become sleep once its command line is sleep's.
    for (int i = 0; i < 500; ++i) {
      const auto arguments = ProcessArguments(child.Pid());
      if (arguments && !arguments->empty() && arguments->front() == "sleep") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SignalMask(child.Pid(), "SigBlk") & (1ull << (SIGTERM - 1)), 0u);
    EXPECT_EQ(SignalMask(child.Pid(), "SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(child.Stop(std::chrono::seconds(20)), 128 + SIGTERM);  // not SIGKILL's
  }
  ::sigaction(SIGPIPE, &pipeBefore, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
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

TEST(Process, the_whole_command_line_of_a_running_process_and_none_once_asked_to_end) {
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

// A desktop is a display named by either variable; without one a program's windows go nowhere.
TEST(Desktop, is_a_display_named_by_display_or_wayland_display) {
  struct Case {
    std::optional<std::string> display, wayland;
    bool available;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, false},
                                         {"", "", false},
                                         {":0", std::nullopt, true},
                                         {std::nullopt, "wayland-0", true}}) {
    SCOPED_TRACE(c.display.value_or("(unset)") + " " + c.wayland.value_or("(unset)"));
    const test::ScopedEnvironment display("DISPLAY", c.display);
    const test::ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(DesktopAvailable(), c.available);
  }
}

}  // namespace
}  // namespace zarno::platform
