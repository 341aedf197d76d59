#include <windows.h>

#include "platform/Console.h"

namespace tvx::platform {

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

EchoOff::EchoOff() {
  auto saved = std::make_unique<SavedMode>();
  HANDLE input = StandardHandle(StandardStream::Input);
  if (!::GetConsoleMode(input, &saved->mode)) return;
  if (::SetConsoleMode(input, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
    saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
  if (saved_) ::SetConsoleMode(StandardHandle(StandardStream::Input), saved_->mode);
}

}  // namespace tvx::platform
