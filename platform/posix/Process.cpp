#include "platform/Process.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zarno::platform {

std::string CurrentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

std::error_code ChangeCurrentDirectory(const std::string& path) {
  if (chdir(path.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

std::string ModuleFileName() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string ModuleFolder() {
  const std::string file = ModuleFileName();
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

ProcessId CurrentProcessId() {
  return ::getpid();
}

std::optional<std::vector<std::string>> ProcessArguments(ProcessId pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Arguments end in a zero byte each; a process that has ended has none any more.
  if (text.empty()) return std::nullopt;
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

void AskProcessToEnd(ProcessId pid) {
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

namespace {

sigset_t EndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void IgnoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

EndRequests::EndRequests() {
  const sigset_t signals = EndSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void EndRequests::Wait() {
  const sigset_t signals = EndSignals();
  int received = 0;
  sigwait(&signals, &received);
}

bool EndRequests::CameWithin(std::chrono::milliseconds wait) {
  const sigset_t signals = EndSignals();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((wait - seconds).count() * 1000000)};
  return sigtimedwait(&signals, nullptr, &limit) > 0;
}

}  // namespace zarno::platform
