#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <filesystem>

#include "platform/Process.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {

std::string CurrentDirectory() {
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  return error ? std::string() : Utf8FromWide(path.wstring());
}

std::error_code ChangeCurrentDirectory(const std::string& path) {
  // The current directory is held to MAX_PATH with its closing backslash and null (the limit
  // SetCurrentDirectory documents for programs not declared long-path aware): a longer full path
  // is refused here, before the call, since not every implementation of the call refuses it.
  const std::wstring wide = WideFromUtf8(path);
  const DWORD full = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (full == 0) return {static_cast<int>(::GetLastError()), std::system_category()};
  if (full + 1 > MAX_PATH) return {ERROR_FILENAME_EXCED_RANGE, std::system_category()};
  if (!::SetCurrentDirectoryW(wide.c_str()))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  return {};
}

std::string ModuleFileName() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Utf8FromWide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ModuleFolder() {
  const std::string file = ModuleFileName();
  const auto separator = file.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

ProcessId CurrentProcessId() {
  return ::GetCurrentProcessId();
}

// Windows keeps no argument vector of another process that a program may read without
// debugging rights; only whether it still runs is known here, given back as the program's
// name alone.
std::optional<std::vector<std::string>> ProcessArguments(ProcessId pid) {
  if (pid <= 0) return std::nullopt;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::optional<std::vector<std::string>> found;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == static_cast<DWORD>(pid)) {
      found = std::vector<std::string>{Utf8FromWide(entry.szExeFile)};
      break;
    }
  }
  ::CloseHandle(snapshot);
  return found;
}

// Windows has no polite request to end for a console program of another console; the process
// is ended.
void AskProcessToEnd(ProcessId pid) {
  if (pid <= 0) return;
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

namespace {

HANDLE EndRequested() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI TakeEndRequest(DWORD) {
  ::SetEvent(EndRequested());
  return TRUE;
}

}  // namespace

void IgnoreBrokenPipes() {}

EndRequests::EndRequests() {
  EndRequested();
  ::SetConsoleCtrlHandler(TakeEndRequest, TRUE);
}

void EndRequests::Wait() {
  ::WaitForSingleObject(EndRequested(), INFINITE);
}

bool EndRequests::CameWithin(std::chrono::milliseconds wait) {
  return ::WaitForSingleObject(EndRequested(), static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

}  // namespace zarno::platform
