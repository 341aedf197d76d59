#include "platform/ChildProcess.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/Environment.h"
#include "platform/SignalledChildren.h"
#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

// One argument as the C runtime's argv parser reads it back: quoted when it holds a blank, a tab
// or a quote (or is empty), with backslashes before a quote and at the end doubled.
std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(argument[i]);
  }
  quoted.push_back(L'"');
  return quoted;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void Close() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// The console handler ends the signalled children when the console asks this process to end
// (Ctrl+C, the window closed); installed by the first guard and removed by the last.
int activeGuards = 0;

BOOL WINAPI StopChildrenAndGoOn(DWORD) {
  for (const std::atomic<ProcessId>& child : detail::SignalledChildren()) {
    const ProcessId pid = child.load();
    if (pid <= 0) continue;
    if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
      ::TerminateProcess(process, 128 + 15);
      ::CloseHandle(process);
    }
  }
  return FALSE;  // the next handler: the usual end of the program
}

}  // namespace

struct ChildProcess::SystemHandles {
  Handle process;
  // Ends the child when the last handle to it goes, that is when this process ends in any way.
  Handle job;
};

ChildProcess::ChildProcess(const ChildLaunch& launch)
    : handles_(std::make_unique<SystemHandles>()) {
  if (launch.argv.empty()) throw std::logic_error("ChildProcess without a program");
  if (!launch.descriptor3File.empty())
    throw std::runtime_error("a numbered descriptor for a child is not supported on Windows");
  std::wstring commandLine;
  for (const std::string& argument : launch.argv) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += QuotedArgument(WideFromUtf8(argument));
  }
  std::wstring environment;
  for (const std::string& entry : launch.secrets == SecretVariables::HandedOver
                                      ? launch.environment
                                      : WithoutSecretVariables(launch.environment)) {
    environment += WideFromUtf8(entry);
    environment.push_back(L'\0');
  }
  environment.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Handle output;
  if (!launch.outputFile.empty()) {
    // Made anew for the owner alone: what was at the path (a link included) goes first, then
    // CREATE_NEW refuses anything put there since.
    const SecurityDescriptor descriptor = PrivateDescriptor(FileReaders::OwnerOnly, false);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), TRUE};
    ::DeleteFileW(launch.outputFile.c_str());
    output.Reset(::CreateFileW(launch.outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               &inheritable, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (output.get() == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot create " + Utf8FromWide(launch.outputFile.wstring()) + ": " +
                               SystemErrorText(::GetLastError()));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
  }
  handles_->job.Reset(::CreateJobObjectW(nullptr, nullptr));
  if (handles_->job.get()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(handles_->job.get(), JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
  }
  PROCESS_INFORMATION started{};
  const std::wstring program = WideFromUtf8(launch.argv[0]);
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                        output.get() ? TRUE : FALSE, CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                        environment.data(), nullptr, &startup, &started))
    throw std::runtime_error("cannot start " + launch.argv[0] + ": " +
                             SystemErrorText(::GetLastError(), launch.argv[0]));
  handles_->process.Reset(started.hProcess);
  // In the job before it runs a single instruction, so no child of its own escapes.
  if (handles_->job.get()) ::AssignProcessToJobObject(handles_->job.get(), started.hProcess);
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  pid_ = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (!ended_) Stop();
}

void ChildProcess::Collect(int waitStatus) {
  ended_ = true;
  status_ = waitStatus;
}

bool ChildProcess::Running() {
  if (ended_) return false;
  if (::WaitForSingleObject(handles_->process.get(), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(handles_->process.get(), &code);
    Collect(static_cast<int>(code));
  }
  return !ended_;
}

int ChildProcess::Wait() {
  if (!ended_) {
    ::WaitForSingleObject(handles_->process.get(), INFINITE);
    Running();
  }
  return status_;
}

int ChildProcess::Stop(std::chrono::milliseconds) {
  if (!Running()) return status_;
  // 128 + SIGTERM, as the status reads on Linux for a child ended this way.
  ::TerminateProcess(handles_->process.get(), 128 + 15);
  return Wait();
}

StopChildOnSignal::StopChildOnSignal(const ChildProcess& child) {
  slot_ = &detail::ClaimSignalledChild(child.Pid());
  if (activeGuards++ == 0) ::SetConsoleCtrlHandler(StopChildrenAndGoOn, TRUE);
}

StopChildOnSignal::~StopChildOnSignal() {
  slot_->store(-1);
  if (--activeGuards == 0) ::SetConsoleCtrlHandler(StopChildrenAndGoOn, FALSE);
}

bool StopAsksChildToEnd() {
  return false;
}

bool IsRunnableProgram(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  std::wstring extension = file.extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(::towlower(c));
  return extension == L".exe" || extension == L".com";
}

std::filesystem::path ProgramFileName(const std::filesystem::path& name) {
  std::filesystem::path file = name;
  file += L".exe";
  return file;
}

char SearchPathSeparator() {
  return ';';
}

}  // namespace zarno::platform
