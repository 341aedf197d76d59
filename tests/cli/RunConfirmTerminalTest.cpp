// zarno-onboard run --confirm with a pseudo terminal as stdin and stderr going elsewhere (as
// with 2>file): the table and the question appear on that terminal, the answer typed there
// decides.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "cli/RunPreview.h"
#include "tests/support/CliTestSupport.h"
#include "tests/support/PseudoTerminal.h"

namespace zarno::cli::testing {
namespace {

// Puts `descriptor` in the place of standard input for the scope.
class ScopedStandardInput {
 public:
  explicit ScopedStandardInput(int descriptor) : saved_(::dup(STDIN_FILENO)) {
    if (saved_ < 0 || ::dup2(descriptor, STDIN_FILENO) < 0)
      throw std::runtime_error("cannot replace stdin");
    std::cin.clear();
  }
  ~ScopedStandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    std::cin.clear();
  }
  ScopedStandardInput(const ScopedStandardInput&) = delete;
  ScopedStandardInput& operator=(const ScopedStandardInput&) = delete;

 private:
  int saved_;
};

// Everything the program wrote to the terminal so far (the terminal's side of the master).
std::string Drain(int master) {
  std::string text;
  char buffer[4096];
  for (int round = 0; round < 1000; ++round) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0 || (ready.revents & POLLIN) == 0) break;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

class RunConfirmTerminalTest : public CliTest {};

TEST_F(RunConfirmTerminalTest, the_question_is_asked_on_the_terminal_stdin_is_not_on_stderr) {
  struct Case {
    const char* answer;
    int status;
    bool committed;
  };
  const Case cases[] = {{"n\n", kExitServiceFailure, false}, {"y\n", kExitOk, true}};
  environment_.Set("ZARNO_PASSWORD", kOperatorPassword);
  environment_.Set("ZARNO_ONBOARDING_PIN", kPin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const test::PseudoTerminal pty;
    // Typed ahead: the terminal keeps the line until the program reads it.
    ASSERT_EQ(::write(pty.Master(), c.answer, 2), 2);

    std::ostringstream out, err;
    int status = -1;
    {
      const ScopedStandardInput input(pty.Terminal());
      Streams streams{std::cin, out, err};
      status = cli::Run({"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba",
                         "--key", "KEY-4711", "--confirm"},
                        ToolCommands(), streams);
    }
    const std::string shown = Drain(pty.Master());
    EXPECT_EQ(status, c.status) << err.str();
    EXPECT_NE(shown.find("Rows the run would change (8):"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kConfirmQuestion), std::string::npos) << shown;
    ExpectNoSecretIn(shown, "the terminal");
    for (const std::string& stream : {out.str(), err.str()}) {
      EXPECT_EQ(stream.find("Apply these changes?"), std::string::npos) << stream;
      EXPECT_EQ(stream.find("Rows the run would change"), std::string::npos) << stream;
    }
    EXPECT_EQ(Rows("SELECT PARTNERNUMMER FROM firmen ORDER BY PARTNERNUMMER").size(),
              c.committed ? 2u : 0u);
  }
}

// Types on the terminal as an operator does: each answer once its prompt has appeared and the
// terminal is ready for it (the echo off for a secret, since turning it off drops what was typed
// before), or after 10 s without, so that a program that asks elsewhere still ends.
class Operator {
 public:
  struct Step {
    std::string prompt;
    std::string typed;
    bool secret;
  };
  Operator(int master, int terminal, std::vector<Step> steps)
      : master_(master), terminal_(terminal), steps_(std::move(steps)) {
    thread_ = std::thread([this] { Work(); });
  }
  ~Operator() { Stop(); }
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;

  // Everything shown on the terminal, once the program has ended.
  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return shown_;
  }

 private:
  bool EchoOff() const {
    termios mode{};
    return ::tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
  }
  void Work() {
    std::size_t step = 0;
    std::size_t searchFrom = 0;
    auto stepStart = std::chrono::steady_clock::now();
    while (!stop_ || step < steps_.size()) {
      if (stop_ && std::chrono::steady_clock::now() - stepStart > std::chrono::seconds(1)) break;
      shown_ += Drain(master_);
      if (step == steps_.size()) continue;
      const Step& next = steps_[step];
      const bool prompted = shown_.find(next.prompt, searchFrom) != std::string::npos;
      const bool late = std::chrono::steady_clock::now() - stepStart > std::chrono::seconds(10);
      if ((prompted && (!next.secret || EchoOff())) || late) {
        if (::write(master_, next.typed.data(), next.typed.size()) < 0) break;
        searchFrom = shown_.size();
        ++step;
        stepStart = std::chrono::steady_clock::now();
      }
    }
  }

  int master_;
  int terminal_;
  std::vector<Step> steps_;
  std::string shown_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(RunConfirmTerminalTest, the_secrets_and_the_answer_are_asked_for_on_that_terminal) {
  const test::PseudoTerminal pty;

  std::ostringstream out, err;
  int status = -1;
  std::string shown;
  {
    const ScopedStandardInput input(pty.Terminal());
    Operator typing(pty.Master(), pty.Terminal(),
                    {{"zarno-onboard: password: ", std::string(kOperatorPassword) + "\n", true},
                     {"zarno-onboard: onboarding PIN: ", std::string(kPin) + "\n", true},
                     {std::string(kConfirmQuestion), "y\n", false}});
    Streams streams{std::cin, out, err};
    status = cli::Run({"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba", "--key",
                       "KEY-4711", "--confirm"},
                      ToolCommands(), streams);
    shown = typing.Stop();
  }
  EXPECT_EQ(status, kExitOk) << err.str() << shown;
  for (const char* prompt : {"zarno-onboard: password: ", "zarno-onboard: onboarding PIN: ",
                             "Rows the run would change (8):", "Apply these changes? [y/N] "})
    EXPECT_NE(shown.find(prompt), std::string::npos) << prompt << "\n" << shown;
  ExpectNoSecretIn(shown, "the terminal (typed without echo)");
  EXPECT_EQ(err.str().find("password"), std::string::npos) << err.str();
  EXPECT_EQ(Rows("SELECT PARTNERNUMMER FROM firmen").size(), 2u);
}

}  // namespace
}  // namespace zarno::cli::testing
