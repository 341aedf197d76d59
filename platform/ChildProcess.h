// Programs this process starts: spawned without a shell, waited for, and stopped by their
// process id, also when this process itself is interrupted.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace zarno::platform {

// Whether a child gets the tool's secret variables (kSecretVariables, platform/Environment.h)
// that stand in its environment: withheld, unless the child is started on purpose to read them
// (the tool itself, run by a test).
enum class SecretVariables { Withheld, HandedOver };

struct ChildLaunch {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // "NAME=value", the child's whole environment
  // Empty: the child writes where this process writes; else its stdout and stderr both go to
  // this file, made anew for the owner alone: what was at the path (an earlier file, a link) is
  // removed first, never followed.
  std::filesystem::path outputFile;
  SecretVariables secrets = SecretVariables::Withheld;
  // Empty: nothing more; else this file (made anew, owner only) is the child's descriptor 3,
  // opened for writing, for a program that reports through a numbered descriptor (Xvnc's
  // -displayfd). Not supported on Windows.
  std::filesystem::path descriptor3File = {};
};

class ChildProcess {
 public:
  // Starts the program; throws std::runtime_error naming it when it cannot.
  explicit ChildProcess(const ChildLaunch& launch);
  // Stops a child still running (Stop).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ProcessId Pid() const { return pid_; }
  // True while the child has not ended; collects its status once it has.
  bool Running();
  // Waits for the end; the exit status (on POSIX 128 + the signal for a child a signal ended;
  // on Windows the exit code).
  int Wait();
  // Asks the child to end, waits up to `grace` for it and then ends it (POSIX: SIGTERM, then
  // SIGKILL); the status as Wait gives it. Windows has no such request for a console program:
  // there the child is ended at once, with the status 128 + 15 that POSIX gives after SIGTERM.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  void Collect(int waitStatus);

  // What the system keeps of a child besides its id (on Windows its process handle and the job
  // that ends it together with this process).
  struct SystemHandles;
  std::unique_ptr<SystemHandles> handles_;
  ProcessId pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// While it lives, the requests that end a program first end `child` and then take their usual
// course, so an interrupted program leaves no child behind. On POSIX the signals SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a reader having closed stdout) ask the child to end;
// signals the program ignores stay ignored. On Windows the console's requests (Ctrl+C,
// Ctrl+Break, the console closing) end the child at once; a child started by ChildProcess also
// ends with this process, whatever ends it (a job object). Guards nest (up to four children, one
// thread); the last one restores the earlier handlers.
class StopChildOnSignal {
 public:
  explicit StopChildOnSignal(const ChildProcess& child);
  ~StopChildOnSignal();
  StopChildOnSignal(const StopChildOnSignal&) = delete;
  StopChildOnSignal& operator=(const StopChildOnSignal&) = delete;

 private:
  std::atomic<ProcessId>* slot_ = nullptr;
};

// Whether ChildProcess::Stop asks the child to end first (POSIX: SIGTERM), so that it may clean
// up; false on Windows, where it ends the child at once.
bool StopAsksChildToEnd();

// Whether `file` is a program this process may start: a regular file it may execute (on Windows
// one named .exe or .com).
bool IsRunnableProgram(const std::filesystem::path& file);

// The file name of a program named without a suffix: the name itself, on Windows with ".exe".
std::filesystem::path ProgramFileName(const std::filesystem::path& name);

// What separates the folders in PATH: ':', on Windows ';'.
char SearchPathSeparator();

}  // namespace zarno::platform
