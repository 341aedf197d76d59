// Programs the demo starts: spawned without a shell, waited for, and stopped by their process
// id, also when the demo itself is interrupted.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::demo {

struct ChildLaunch {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // "NAME=value", the child's whole environment
  // Empty: the child writes where this process writes; else its stdout and stderr both go to
  // this file (made anew, owner only).
  std::filesystem::path outputFile;
};

// This process's environment.
std::vector<std::string> CurrentEnvironment();
// This process's environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

class ChildProcess {
 public:
  // Starts the program; throws std::runtime_error naming it when it cannot.
  explicit ChildProcess(const ChildLaunch& launch);
  // Stops a child still running (Stop).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True while the child has not ended; collects its status once it has.
  bool Running();
  // Waits for the end; the exit status, or 128 + the signal that ended it.
  int Wait();
  // SIGTERM, up to `grace` for the end, then SIGKILL; the status as Wait gives it.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  void Collect(int waitStatus);

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// While it lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a reader closed stdout) first
// send SIGTERM to `child` and then take their usual course, so an interrupted demo leaves no
// simulator or wizard behind; signals the program ignores stay ignored. Guards nest (up to four
// children, one thread); the last one restores the earlier handlers.
class StopChildOnSignal {
 public:
  explicit StopChildOnSignal(const ChildProcess& child);
  ~StopChildOnSignal();
  StopChildOnSignal(const StopChildOnSignal&) = delete;
  StopChildOnSignal& operator=(const StopChildOnSignal&) = delete;

 private:
  std::atomic<pid_t>* slot_ = nullptr;
};

}  // namespace tvx::demo
