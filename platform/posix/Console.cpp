#include "platform/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

namespace zarno::platform {

struct EchoOff::SavedMode {
  termios mode{};
};

bool IsTerminal(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input    ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return ::isatty(descriptor) == 1;
}

namespace {

// While the echo is off, the signals that end the process or stop it turn it on again first, so
// that the user's terminal is not left without echo; a continued process turns it off again.
// What the handlers use is set before they are installed and cleared after they are removed.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
struct sigaction previousActions[std::size(kWatchedSignals)];
termios echoOnMode{};
termios echoOffMode{};

bool IsEndingSignal(int signal) {
  for (int ending : kEndingSignals) {
    if (ending == signal) return true;
  }
  return false;
}

// Not from the background: a background process that sets the mode of its controlling terminal
// would be stopped (SIGTTOU). A terminal that is not the controlling one has no foreground.
void SetModeInForeground(const termios& mode) {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground == -1 || foreground == ::getpgrp()) ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// Takes the signal's default course from inside its handler: the signal is blocked here, so it
// is delivered as soon as it is unblocked.
void DefaultCourse(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  sigset_t just{};
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
}

extern "C" void RestoreEchoOnSignal(int signal);

void Install(int signal, std::size_t index) {
  struct sigaction action {};
  action.sa_handler = RestoreEchoOnSignal;
  action.sa_flags = SA_RESTART;  // the read of the secret goes on after a stop
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, &previousActions[index]);
  // A signal the process ignores stays ignored (as under nohup).
  if (previousActions[index].sa_handler == SIG_IGN)
    ::sigaction(signal, &previousActions[index], nullptr);
}

extern "C" void RestoreEchoOnSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGCONT) {
    SetModeInForeground(echoOffMode);
    errno = savedErrno;
    return;
  }
  SetModeInForeground(echoOnMode);
  std::size_t index = 0;
  while (kWatchedSignals[index] != signal) ++index;
  const struct sigaction& previous = previousActions[index];
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    // A handler of the program's own decides. One that leaves this handler in place lets the
    // prompt go on; one that hands the signal to its default course ends the process.
    if ((previous.sa_flags & SA_SIGINFO) == 0) previous.sa_handler(signal);
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    if (now.sa_handler == RestoreEchoOnSignal) SetModeInForeground(echoOffMode);
  } else if (IsEndingSignal(signal)) {
    DefaultCourse(signal);  // the process ends here
  } else {
    // SIGTSTP: stopped here until continued, then as before.
    DefaultCourse(signal);
    Install(signal, index);
    SetModeInForeground(echoOffMode);
  }
  errno = savedErrno;
}

}  // namespace

EchoOff::EchoOff() {
  auto saved = std::make_unique<SavedMode>();
  if (::tcgetattr(STDIN_FILENO, &saved->mode) != 0) return;
  termios quiet = saved->mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  echoOnMode = saved->mode;
  echoOffMode = quiet;
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) Install(kWatchedSignals[i], i);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) {
    saved_ = std::move(saved);
  } else {
    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i)
      ::sigaction(kWatchedSignals[i], &previousActions[i], nullptr);
  }
}

EchoOff::~EchoOff() {
  if (!saved_) return;
  // The handlers go first, so that none turns the echo off again afterwards.
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i)
    ::sigaction(kWatchedSignals[i], &previousActions[i], nullptr);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->mode);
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

}  // namespace zarno::platform
