// Console detection and typing without echo, on a pipe and on a pseudo terminal put in the
// place of standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/Console.h"
#include "tests/support/PseudoTerminal.h"

namespace zarno::platform {
namespace {

using test::Descriptor;

// Puts `descriptor` in the place of standard input for the scope.
class ScopedStandardInput {
 public:
  explicit ScopedStandardInput(int descriptor) : saved_(::dup(STDIN_FILENO)) {
    if (saved_ < 0 || ::dup2(descriptor, STDIN_FILENO) < 0)
      throw std::runtime_error("cannot replace stdin");
  }
  ~ScopedStandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  ScopedStandardInput(const ScopedStandardInput&) = delete;
  ScopedStandardInput& operator=(const ScopedStandardInput&) = delete;

 private:
  int saved_;
};

bool EchoIsOn(int fd) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) throw std::runtime_error("no terminal");
  return (mode.c_lflag & ECHO) != 0;
}

TEST(Console, a_pipe_is_no_terminal_and_echo_off_leaves_it_alone) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Descriptor reading(ends[0]), writing(ends[1]);
  const ScopedStandardInput input(reading.get());
  EXPECT_FALSE(IsTerminal(StandardStream::Input));
  const EchoOff echoOff;
  EXPECT_FALSE(echoOff.Active());
}

TEST(Console, on_a_terminal_the_echo_is_off_while_the_guard_lives) {
  const test::PseudoTerminal pty;
  ASSERT_TRUE(EchoIsOn(pty.Terminal()));

  const ScopedStandardInput input(pty.Terminal());
  EXPECT_TRUE(IsTerminal(StandardStream::Input));
  {
    const EchoOff echoOff;
    EXPECT_TRUE(echoOff.Active());
    EXPECT_FALSE(EchoIsOn(pty.Terminal()));
  }
  EXPECT_TRUE(EchoIsOn(pty.Terminal()));
}

TEST(Console, each_stream_is_asked_for_itself) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Descriptor reading(ends[0]), writing(ends[1]);
  // Standard error to a pipe; the answer for it follows, whatever the others are.
  const int savedError = ::dup(STDERR_FILENO);
  ASSERT_GE(savedError, 0);
  ASSERT_GE(::dup2(writing.get(), STDERR_FILENO), 0);
  const bool errorIsTerminal = IsTerminal(StandardStream::Error);
  const bool outputIsTerminal = IsTerminal(StandardStream::Output);
  ::dup2(savedError, STDERR_FILENO);
  ::close(savedError);
  EXPECT_FALSE(errorIsTerminal);
  EXPECT_EQ(outputIsTerminal, ::isatty(STDOUT_FILENO) == 1);
}

TEST(Console, the_input_terminal_is_the_device_stdin_is_opened_for_writing) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Descriptor reading(ends[0]), writing(ends[1]);
  {
    const ScopedStandardInput input(reading.get());
    EXPECT_EQ(InputTerminal::Open(), nullptr);
  }

  // Opened for reading only, as `< /dev/pts/N` does: the question needs a device of its own.
  const test::PseudoTerminal pty{O_RDONLY};
  const ScopedStandardInput input(pty.Terminal());
  const std::unique_ptr<InputTerminal> screen = InputTerminal::Open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->Write("Apply? [y/N] "));
  char shown[64] = {};
  ASSERT_EQ(::read(pty.Master(), shown, sizeof shown - 1), 13);
  EXPECT_STREQ(shown, "Apply? [y/N] ");
}

}  // namespace
}  // namespace zarno::platform
