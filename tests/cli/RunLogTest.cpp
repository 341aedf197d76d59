// The run log's buffering with a clock the test moves: lines held back on a pipe or a file,
// handed over after 100 ms, on every flush the run asks for and at the end; each line at once
// on a terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "cli/RunLog.h"
#include "platform/Environment.h"
#include "tests/support/TestSupport.h"

namespace zarno::cli {
namespace {

using namespace std::chrono_literals;

class RunLogTest : public ::testing::Test {
 protected:
  RunLog::Clock Clock() {
    return [this] { return now_; };
  }
  std::chrono::steady_clock::time_point now_{};
  std::ostringstream out_;
};

TEST_F(RunLogTest, a_pipe_gets_the_lines_after_100_ms_on_each_flush_and_at_the_end) {
  {
    RunLog log(out_, false, Clock());
    log.DisplayMessage("one");
    log.DisplayMessage("** two");
    now_ += 99ms;
    log.DisplayMessage("three");
    log.Idle();
    EXPECT_EQ(out_.str(), "");
    now_ += 1ms;
    log.DisplayMessage("four");
    EXPECT_EQ(out_.str(), "one\n** two\nthree\nfour\n");
    log.DisplayMessage("");
    now_ += 100ms;
    log.Idle();  // the wait of the service call lets held lines out too
    EXPECT_EQ(out_.str(), "one\n** two\nthree\nfour\n\n");
    log.DisplayMessage("five: before a commit");
    log.Flush();
    EXPECT_EQ(out_.str(), "one\n** two\nthree\nfour\n\nfive: before a commit\n");
    log.DisplayMessage("six");
    EXPECT_TRUE(log.WroteErrorLines());
  }
  EXPECT_EQ(out_.str(), "one\n** two\nthree\nfour\n\nfive: before a commit\nsix\n");
}

TEST_F(RunLogTest, a_terminal_gets_each_line_as_it_is_written) {
  RunLog log(out_, true, Clock());
  log.DisplayMessage("one");
  EXPECT_EQ(out_.str(), "one\n");
  log.DisplayMessage("two");
  EXPECT_EQ(out_.str(), "one\ntwo\n");
  EXPECT_FALSE(log.WroteErrorLines());
}

TEST_F(RunLogTest, many_lines_within_100_ms_arrive_whole_and_in_order) {
  std::string expected;
  {
    RunLog log(out_, false, Clock());
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "line " + std::to_string(i);
      log.DisplayMessage(line);
      expected += line + '\n';
    }
    EXPECT_LT(out_.str().size(), expected.size());
    EXPECT_TRUE(expected.starts_with(out_.str()));
  }
  EXPECT_EQ(out_.str(), expected);
}

// The signal is held back until the log's next step, which lets the held lines out and then
// ends the process by that signal.
TEST_F(RunLogTest, a_termination_signal_lets_the_held_lines_out_and_then_ends_the_process) {
  // Where the death test's child runs the test anew (Windows), it writes to the file of the
  // parent, which it finds in the environment it inherited.
  constexpr char kFileVariable[] = "ZARNO_RUN_LOG_TEST_FILE";
  std::optional<test::TemporaryFolder> folder;
  std::string file = platform::EnvironmentValue(kFileVariable).value_or("");
  if (file.empty()) file = folder.emplace() / "log";
  const test::ScopedEnvironment shared(kFileVariable, file);
  const auto endedBySignal = [](int status) { return status != 0; };
  EXPECT_EXIT(
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        RunLog log(out, false, Clock());
        log.DisplayMessage("one");
        std::raise(SIGTERM);
        std::fputs("held back\n", stderr);
        log.DisplayMessage("two");
        std::fputs("not ended\n", stderr);
        std::exit(0);
      },
      endedBySignal, "held back\n$");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
}

}  // namespace
}  // namespace zarno::cli
