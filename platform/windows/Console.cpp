#include "platform/Console.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/windows/WindowsText.h"

namespace zarno::platform {

struct EchoOff::SavedMode {
  DWORD mode = 0;
};

namespace {

HANDLE StandardHandle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE);
}

}  // namespace

// A console handle is one GetConsoleMode accepts; files and pipes are none.
bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

namespace {

// The console's input mode outlives the process, so Ctrl-C, Ctrl-Break and closing the window
// while the echo is off turn it on again before the process ends (the handler runs on a thread
// of its own and hands the event on, so the process ends as it would have).
HANDLE echoInput = nullptr;
DWORD echoOnConsoleMode = 0;

BOOL WINAPI RestoreEchoOnEnd(DWORD) {
  ::SetConsoleMode(echoInput, echoOnConsoleMode);
  return FALSE;
}

}  // namespace

EchoOff::EchoOff() {
  auto saved = std::make_unique<SavedMode>();
  HANDLE input = StandardHandle(StandardStream::Input);
  if (!::GetConsoleMode(input, &saved->mode)) return;
  echoInput = input;
  echoOnConsoleMode = saved->mode;
  ::SetConsoleCtrlHandler(RestoreEchoOnEnd, TRUE);
  if (::SetConsoleMode(input, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
    saved_ = std::move(saved);
  } else {
    ::SetConsoleCtrlHandler(RestoreEchoOnEnd, FALSE);
  }
}

EchoOff::~EchoOff() {
  if (!saved_) return;
  ::SetConsoleCtrlHandler(RestoreEchoOnEnd, FALSE);
  ::SetConsoleMode(StandardHandle(StandardStream::Input), saved_->mode);
}

struct InputTerminal::Device {
  explicit Device(HANDLE handle) : screen(handle) {}
  ~Device() { ::CloseHandle(screen); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  HANDLE screen;
};

InputTerminal::InputTerminal(std::unique_ptr<Device> device) : device_(std::move(device)) {}

InputTerminal::~InputTerminal() = default;

// The screen of the console that standard input reads from: CONOUT$ names the active screen
// buffer of the process's console, whatever standard output and error are.
std::unique_ptr<InputTerminal> InputTerminal::Open() {
  if (!IsTerminal(StandardStream::Input)) return nullptr;
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<InputTerminal>(new InputTerminal(std::make_unique<Device>(screen)));
}

bool InputTerminal::Write(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  std::size_t at = 0;
  while (at < wide.size()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    if (!::WriteConsoleW(device_->screen, wide.data() + at, count, &written, nullptr) ||
        written == 0)
      return false;
    at += written;
  }
  return true;
}

}  // namespace zarno::platform

namespace zarno::platform {
namespace {

// Standard output or error on a real console: the program's UTF-8 goes out as UTF-16 through
// WriteConsoleW, whatever the console's code page. Into pipes and files the bytes go unchanged.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n' || pending_.size() >= 4096) sync();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) sync();
    return count;
  }
  int sync() override {
    // A UTF-8 sequence cut at the end waits for its remaining bytes.
    std::size_t complete = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) complete = pending_.size() - back;
      break;
    }
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    DWORD written = 0;
    return wide.empty() || ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()),
                                           &written, nullptr)
               ? 0
               : -1;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// Set up before main runs; std::cout and std::cerr exist by then (the <iostream> of this file).
struct ConsoleStreams {
  ConsoleStreams() {
    Attach(STD_OUTPUT_HANDLE, std::cout, output);
    Attach(STD_ERROR_HANDLE, std::cerr, error);
  }
  ~ConsoleStreams() {
    if (output) std::cout.rdbuf(nullptr), std::cout.clear();
    if (error) std::cerr.rdbuf(nullptr), std::cerr.clear();
  }
  static void Attach(DWORD which, std::ostream& stream, std::unique_ptr<ConsoleBuffer>& buffer) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
      return;
    stream.flush();
    buffer = std::make_unique<ConsoleBuffer>(handle);
    stream.rdbuf(buffer.get());
  }
  std::unique_ptr<ConsoleBuffer> output;
  std::unique_ptr<ConsoleBuffer> error;
};
const ConsoleStreams consoleStreams;

}  // namespace

const char* TextOutputLineEnd() {
  return "\r\n";
}

}  // namespace zarno::platform
