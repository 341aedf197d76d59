// zarno-onboard itself under signals: the terminal's echo after a signal at the password prompt
// (the program on a pseudo terminal), and a run whose statement does not end (an endless trigger)
// stopped by SIGINT and SIGTERM while its log is held back.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "tests/support/CliTestSupport.h"
#include "tests/support/PseudoTerminal.h"

namespace zarno::cli::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> kRunArguments{"run",    "--database", "XE",    "--mandant", "0001",
                                             "--user", "sysdba",     "--key", "KEY-4711"};

// `argv` and `environment` as execve takes them; the strings stay with the caller.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The program with a pseudo terminal as stdin, stdout and stderr, in a process group of its own
// (not orphaned, so that SIGTSTP stops it as it would in a shell). Ended by SIGKILL at the end.
class ProgramOnTerminal {
 public:
  ProgramOnTerminal(std::vector<std::string> arguments, std::vector<std::string> environment) {
    arguments.insert(arguments.begin(), ZARNO_ONBOARD_EXE);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const rlimit noCore{0, 0};
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only calls that are safe after a fork in a program with threads.
      ::setpgid(0, 0);
      ::setrlimit(RLIMIT_CORE, &noCore);
      for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(pty_.Terminal(), stream);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~ProgramOnTerminal() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramOnTerminal(const ProgramOnTerminal&) = delete;
  ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

  pid_t Pid() const { return pid_; }

  bool EchoIsOn() const {
    termios mode{};
    if (::tcgetattr(pty_.Terminal(), &mode) != 0) throw std::runtime_error("no terminal");
    return (mode.c_lflag & ECHO) != 0;
  }

  // Reads what the program wrote until it holds `text`; false after 20 s.
  bool WaitForOutput(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pollfd readable{pty_.Master(), POLLIN, 0};
      if (::poll(&readable, 1, 100) == 1) {
        char buffer[512];
        const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
        if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return true;
  }

  // Waits until the echo is `on`; false after 10 s.
  bool WaitForEcho(bool on) const {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (EchoIsOn() != on) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The wait status once the program ended or stopped; -1 after 20 s.
  int WaitForChange(bool stopped) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      int status = 0;
      const pid_t changed = ::waitpid(pid_, &status, WNOHANG | (stopped ? WUNTRACED : 0));
      if (changed == pid_) {
        if (!WIFSTOPPED(status)) ended_ = true;
        return status;
      }
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const std::string& Output() const { return output_; }

 private:
  const test::PseudoTerminal pty_;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

class SignalsTest : public CliTest {};

TEST_F(SignalsTest, a_signal_at_the_password_prompt_leaves_the_echo_on) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    ProgramOnTerminal program(kRunArguments, platform::CurrentEnvironment());
    ASSERT_TRUE(program.WaitForOutput("password: ")) << program.Output();
    ASSERT_TRUE(program.WaitForEcho(false));
    ASSERT_EQ(::kill(program.Pid(), signal), 0);
    const int status = program.WaitForChange(false);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(program.EchoIsOn());
  }
}

TEST_F(SignalsTest, a_stopped_prompt_has_the_echo_on_and_a_continued_one_off) {
  ProgramOnTerminal program(kRunArguments, platform::CurrentEnvironment());
  ASSERT_TRUE(program.WaitForOutput("password: ")) << program.Output();
  ASSERT_TRUE(program.WaitForEcho(false));
  ASSERT_EQ(::kill(program.Pid(), SIGTSTP), 0);
  const int stopped = program.WaitForChange(true);
  ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << stopped;
  EXPECT_TRUE(program.EchoIsOn());
  ASSERT_EQ(::kill(program.Pid(), SIGCONT), 0);
  EXPECT_TRUE(program.WaitForEcho(false)) << "the echo is on again after SIGCONT";
  ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
  const int ended = program.WaitForChange(false);
  ASSERT_NE(ended, -1);
  EXPECT_TRUE(program.EchoIsOn());
}

// A statement on the tenant file run by `sqlite3` itself; its result's first column.
std::string SqliteScalar(const std::string& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  std::string value = "(failed)";
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      const int rc = sqlite3_step(statement);
      value = rc == SQLITE_ROW    ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
              : rc == SQLITE_DONE ? ""
                                  : "(failed)";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return value;
}

// Whether another connection holds the file's write lock (the run inside its transaction).
bool WriteLockHeld(const std::string& file) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return false;
  }
  const int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  return rc == SQLITE_BUSY;
}

TEST_F(SignalsTest, a_signal_stops_a_statement_that_does_not_end_as_any_stopped_run) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(::strsignal(signal));
    database_ = (dir_.Path() / ("endless-" + std::to_string(signal) + ".db")).string();
    MakeTenantDatabase(database_);
    WriteSettings();
    // The vendor's insert never ends; the company's insert before it is pending.
    ASSERT_EQ(SqliteScalar(database_,
                           "create trigger endless before insert on firmen begin select (with "
                           "recursive c(x) as (select 1 union all select x + 1 from c) select "
                           "count(*) from c); end"),
              "");
    std::vector<std::string> environment = platform::CurrentEnvironment();
    environment.push_back(std::string("ZARNO_PASSWORD=") + kOperatorPassword);
    environment.push_back(std::string("ZARNO_ONBOARDING_PIN=") + kPin);
    std::vector<std::string> argv{ZARNO_ONBOARD_EXE};
    argv.insert(argv.end(), kRunArguments.begin(), kRunArguments.end());
    const std::filesystem::path output = dir_.Path() / "endless.out";
    // Its output to a file: the log is held back, and so is the signal.
    platform::ChildProcess child(
        {argv, environment, output, platform::SecretVariables::HandedOver});
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!WriteLockHeld(database_) && child.Running() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(child.Running()) << "the run ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the trigger
    ASSERT_EQ(::kill(child.Pid(), signal), 0);
    deadline = Clock::now() + std::chrono::seconds(15);
    while (child.Running() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(child.Running()) << "the run went on after the signal";
    EXPECT_EQ(child.Wait(), 128 + signal);
    std::ifstream in(output, std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("Datenbank: XE"), std::string::npos) << log;
    EXPECT_EQ(log.find("Onboarding abgeschlossen."), std::string::npos) << log;
    // Nothing of the run stays; the file is intact.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.unternehmen"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.firmen"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(SqliteScalar(database_, "pragma integrity_check"), "ok");
  }
}

TEST_F(SignalsTest, a_killed_run_leaves_a_record_that_says_it_did_not_finish) {
  std::vector<std::string> environment = platform::CurrentEnvironment();
  environment.push_back(std::string("ZARNO_PASSWORD=") + kOperatorPassword);
  environment.push_back(std::string("ZARNO_ONBOARDING_PIN=") + kPin);
  // The simulator answers this key only after 4 s: the run is killed inside the service call.
  std::vector<std::string> argv{ZARNO_ONBOARD_EXE, "run",     "--database", "XE",
                                "--mandant",       "0001",    "--user",     "sysdba",
                                "--key",           "KEY-SLOW"};
  platform::ChildProcess child(
      {argv, environment, dir_.Path() / "killed.out", platform::SecretVariables::HandedOver});
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (sim_->Server().RequestCount() == 0 && child.Running() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(child.Running()) << "the run ended by itself";
  ASSERT_EQ(sim_->Server().RequestCount(), 1u);
  ASSERT_EQ(::kill(child.Pid(), SIGKILL), 0);
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  std::vector<std::filesystem::path> records;
  for (const auto& entry : std::filesystem::directory_iterator(recordsFolder_))
    records.push_back(entry.path());
  ASSERT_EQ(records.size(), 1u);
  std::ifstream in(records[0], std::ios::binary);
  const nlohmann::json record =
      nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(record["outcome"], "incomplete");
  EXPECT_TRUE(record["end"].is_null());
  EXPECT_TRUE(record["exitStatus"].is_null());
  // The listing says so too.
  EXPECT_THAT(RunCli({"runs"}).out, ::testing::HasSubstr(" incomplete "));
}

}  // namespace
}  // namespace zarno::cli::testing
