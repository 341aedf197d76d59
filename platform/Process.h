// The running process (its current directory and its program file) and other processes by
// their id.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zarno::platform {

// The current directory, or "" when it cannot be determined (removed meanwhile).
std::string CurrentDirectory();

// Makes path the current directory; on failure the directory stays and the error is returned.
// (Not named SetCurrentDirectory, which the Windows headers define as a macro.)
std::error_code ChangeCurrentDirectory(const std::string& path);

// The full path of the program file (Linux: /proc/self/exe; Windows: GetModuleFileName), or ""
// when unknown.
std::string ModuleFileName();

// The folder of the program file with its trailing separator ("/", on Windows "\\"), or ""
// when unknown.
std::string ModuleFolder();

// A process's id as the system numbers processes.
using ProcessId = std::int64_t;

ProcessId CurrentProcessId();

// The command line process `pid` was started with, program first; none when there is no such
// process or it has ended (one that has ended but was not waited for included).
std::optional<std::vector<std::string>> ProcessArguments(ProcessId pid);

// Asks process `pid` to end, as an operator would, so that it may clean up first (POSIX:
// SIGTERM). Windows has no such request for a console program of another console: there the
// process is ended.
void AskProcessToEnd(ProcessId pid);

// Writes to a pipe whose reader has gone fail instead of ending this process (SIGPIPE ignored),
// for a program that must clean up after itself whoever reads its output. Its children start
// with the default action again. Nothing to do on Windows.
void IgnoreBrokenPipes();

// The requests to end this process (POSIX: SIGTERM, SIGINT and SIGHUP, the terminal closing;
// Windows: Ctrl+C, Ctrl+Break and the console closing), taken as an event to wait for instead of
// ending it at once. Made before any
// thread starts, so that every thread leaves them to Wait.
class EndRequests {
 public:
  EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;
  // Returns once such a request came.
  void Wait();
  // Whether such a request came within `wait` (at once when one is pending).
  bool CameWithin(std::chrono::milliseconds wait);
};

}  // namespace zarno::platform
