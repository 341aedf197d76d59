#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

namespace tvx::platform {

struct EchoOff::SavedMode {
  termios mode{};
};

bool IsTerminal(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input    ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return ::isatty(descriptor) == 1;
}

EchoOff::EchoOff() {
  auto saved = std::make_unique<SavedMode>();
  if (::tcgetattr(STDIN_FILENO, &saved->mode) != 0) return;
  termios quiet = saved->mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->mode);
}

const char* TextOutputLineEnd() {
  return "\n";
}

}  // namespace tvx::platform
