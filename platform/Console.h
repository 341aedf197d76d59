// The console the process was started from: whether its standard streams are a terminal, and
// typing without echo.
#pragma once

#include <memory>
#include <string_view>

namespace zarno::platform {

enum class StandardStream { Input, Output, Error };

// Whether the stream is a terminal (a console), not a file or a pipe.
bool IsTerminal(StandardStream stream);

// How a line written in text mode to standard output ends in the file or pipe it goes to: "\n",
// or "\r\n" where the C runtime's text mode adds the carriage return (Windows).
const char* TextOutputLineEnd();

// Turns the echo of the terminal on standard input off for its lifetime, so that a secret
// typed there is not shown. Does nothing when standard input is no terminal. A signal that ends
// the process meanwhile (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl-C, Ctrl-Break and
// closing the console) turns the echo on again first; one that stops it (SIGTSTP) turns it on
// while the process is stopped and off again when it continues. One guard at a time.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Whether the echo was turned off (and is turned on again at the end).
  bool Active() const { return saved_ != nullptr; }

 private:
  struct SavedMode;
  std::unique_ptr<SavedMode> saved_;
};

// The terminal that standard input is, opened for writing: where a question answered by a line
// typed on standard input is asked, whatever standard output and error were sent to (a file, a
// pipe). On Windows the console's screen (CONOUT$) when standard input is a console.
class InputTerminal {
 public:
  // None when standard input is no terminal or its device cannot be opened.
  static std::unique_ptr<InputTerminal> Open();
  ~InputTerminal();
  InputTerminal(const InputTerminal&) = delete;
  InputTerminal& operator=(const InputTerminal&) = delete;

  // Writes all of `text` (UTF-8); false when the terminal does not take it.
  bool Write(std::string_view text);

 private:
  struct Device;
  explicit InputTerminal(std::unique_ptr<Device> device);
  std::unique_ptr<Device> device_;
};

}  // namespace zarno::platform
