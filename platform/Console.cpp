#include "platform/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

struct InputTerminal::Device {
  explicit Device(int fd) : descriptor(fd) {}
  ~Device() { ::close(descriptor); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  int descriptor;
};

InputTerminal::InputTerminal(std::unique_ptr<Device> device) : device_(std::move(device)) {}

InputTerminal::~InputTerminal() = default;

std::unique_ptr<InputTerminal> InputTerminal::Open() {
  if (::isatty(STDIN_FILENO) != 1) return nullptr;
  char name[4096];
  if (::ttyname_r(STDIN_FILENO, name, sizeof name) != 0) return nullptr;
  const int descriptor = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  auto device = std::make_unique<Device>(descriptor);
  // The name could have come to mean another device since: it must be the one stdin is.
  struct stat input {};
  struct stat opened {};
  if (::fstat(STDIN_FILENO, &input) != 0 || ::fstat(descriptor, &opened) != 0 ||
      !S_ISCHR(opened.st_mode) || input.st_rdev != opened.st_rdev)
    return nullptr;
  return std::unique_ptr<InputTerminal>(new InputTerminal(std::move(device)));
}

bool InputTerminal::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(device_->descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tvx::platform
