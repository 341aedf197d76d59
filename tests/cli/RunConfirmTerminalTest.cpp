// zarno-onboard run --confirm with a pseudo terminal as stdin and stderr going elsewhere (as
// with 2>file): the table and the question appear on that terminal, the answer typed there
// decides.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "cli/RunPreview.h"
#include "tests/support/CliTestSupport.h"

namespace tvx::cli::testing {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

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
    const Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_GE(master.get(), 0);
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    const Descriptor terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY));
    ASSERT_GE(terminal.get(), 0);
    // Typed ahead: the terminal keeps the line until the program reads it.
    ASSERT_EQ(::write(master.get(), c.answer, 2), 2);

    std::ostringstream out, err;
    int status = -1;
    {
      const ScopedStandardInput input(terminal.get());
      Streams streams{std::cin, out, err};
      status = cli::Run({"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba", "--key",
                    "KEY-4711", "--confirm"},
                   ToolCommands(), streams);
    }
    const std::string shown = Drain(master.get());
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

}  // namespace
}  // namespace tvx::cli::testing
