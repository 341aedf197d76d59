#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/Environment.h"
#include "platform/SignalledChildren.h"

namespace zarno::platform {
namespace {

std::vector<char*> PointersOf(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's file actions, freed on every path.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void RedirectOutput(int fd) {
    posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
  }
  void OpenDescriptor3(const std::filesystem::path& file) {
    if (file.empty()) return;
    posix_spawn_file_actions_addopen(&actions_, 3, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child's output file, made anew by this process: whatever is at the path goes first (a
// link is removed, not followed), then the file is created exclusively for the owner alone.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& file) {
    if (file.empty()) return;
    ::unlink(file.c_str());
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::fchmod(fd_, 0600) != 0)
      throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  }
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// posix_spawn's attributes: the child starts with no signal blocked, also when this process
// holds its end requests back (EndRequests), so that Stop's SIGTERM reaches it, and with
// SIGPIPE's default action.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // A broken pipe ends the child as usual, also when this process ignores it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction previousActions[std::size(kStopSignals)];
// The handlers are installed by the first guard and restored by the last.
int activeGuards = 0;

extern "C" void StopChildrenAndGoOn(int signal) {
  for (const std::atomic<ProcessId>& child : detail::SignalledChildren()) {
    const ProcessId pid = child.load();
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  // The signal's usual course: the default action, delivered once this handler returns.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
}

}  // namespace

struct ChildProcess::SystemHandles {};

ChildProcess::ChildProcess(const ChildLaunch& launch) {
  if (launch.argv.empty()) throw std::logic_error("ChildProcess without a program");
  const OutputFile output(launch.outputFile);
  FileActions actions;
  if (output.get() >= 0) actions.RedirectOutput(output.get());
  actions.OpenDescriptor3(launch.descriptor3File);
  const std::vector<char*> argv = PointersOf(launch.argv);
  const std::vector<std::string> environment = launch.secrets == SecretVariables::HandedOver
                                                   ? launch.environment
                                                   : WithoutSecretVariables(launch.environment);
  const std::vector<char*> envp = PointersOf(environment);
  SpawnAttributes attributes;
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, launch.argv[0].c_str(), actions.Get(), attributes.Get(),
                                  argv.data(), envp.data());
  if (error != 0)
    throw std::runtime_error("cannot start " + launch.argv[0] + ": " + std::strerror(error));
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (!ended_) Stop();
}

void ChildProcess::Collect(int waitStatus) {
  ended_ = true;
  status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

bool ChildProcess::Running() {
  if (ended_) return false;
  int waitStatus = 0;
  const pid_t result = ::waitpid(static_cast<pid_t>(pid_), &waitStatus, WNOHANG);
  if (result == pid_) Collect(waitStatus);
  if (result < 0 && errno != EINTR) ended_ = true;  // not our child any more
  return !ended_;
}

int ChildProcess::Wait() {
  while (!ended_) {
    int waitStatus = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(pid_), &waitStatus, 0);
    if (result == pid_) Collect(waitStatus);
    if (result < 0 && errno != EINTR) ended_ = true;
  }
  return status_;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return status_;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
  constexpr auto kStep = std::chrono::milliseconds(20);
  for (auto waited = std::chrono::milliseconds(0); waited < grace && Running(); waited += kStep)
    std::this_thread::sleep_for(kStep);
  if (Running()) ::kill(static_cast<pid_t>(pid_), SIGKILL);
  return Wait();
}

StopChildOnSignal::StopChildOnSignal(const ChildProcess& child) {
  slot_ = &detail::ClaimSignalledChild(child.Pid());
  if (activeGuards++ > 0) return;
  struct sigaction action {};
  action.sa_handler = StopChildrenAndGoOn;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], &action, &previousActions[i]);
    // A signal the program ignores does not end it, so it stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN)
      ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
  }
}

StopChildOnSignal::~StopChildOnSignal() {
  slot_->store(-1);
  if (--activeGuards > 0) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
}

bool StopAsksChildToEnd() {
  return true;
}

bool IsRunnableProgram(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

std::filesystem::path ProgramFileName(const std::filesystem::path& name) {
  return name;
}

char SearchPathSeparator() {
  return ':';
}

}  // namespace zarno::platform
