#include "tests/support/SimTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tvx::testsupport {
namespace {

constexpr std::chrono::seconds kChildStartLimit{20};
constexpr std::chrono::seconds kChildStopLimit{20};

// Runs a program with arguments (no shell) and returns its exit status.
int RunProgram(const std::vector<std::string>& argv, int stdoutFd = -1, pid_t* started = nullptr) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + argv[0]);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestCertificates CertificatesIn(const std::filesystem::path& dir) {
  return {dir / "ca.pem",        dir / "server.pem",     dir / "server.key",
          dir / "wronghost.pem", dir / "wronghost.key",  dir / "expired.pem",
          dir / "expired.key",   dir / "selfsigned.pem", dir / "selfsigned.key"};
}

// Reads one line from fd within the deadline; empty when none came.
std::string ReadLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, 100);
    if (ready <= 0) continue;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

}  // namespace

int RunAndWait(const std::vector<std::string>& argv) {
  return RunProgram(argv);
}

std::filesystem::path TestDataDir() {
  return TVX_TEST_DATA_DIR;
}
std::filesystem::path DatahubSimExecutable() {
  return TVX_DATAHUB_SIM_EXE;
}
std::filesystem::path MakeTestCertsScript() {
  return TVX_MAKE_TEST_CERTS;
}

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  const int status = RunProgram({MakeTestCertsScript().string(), "--with-bad-certs", dir.string()});
  if (status != 0) {
    throw std::runtime_error("make-test-certs failed with status " + std::to_string(status));
  }
  return CertificatesIn(dir);
}

const TestCertificates& SharedTestCertificates() {
  static TempDir dir;
  static const TestCertificates certificates = MakeTestCertificates(dir.Path());
  return certificates;
}

std::pair<std::filesystem::path, std::filesystem::path> CertificateFiles(
    SimCertificate certificate) {
  const TestCertificates& certs = SharedTestCertificates();
  switch (certificate) {
    case SimCertificate::kWrongHost:
      return {certs.wrongHostCert, certs.wrongHostKey};
    case SimCertificate::kExpired:
      return {certs.expiredCert, certs.expiredKey};
    case SimCertificate::kSelfSigned:
      return {certs.selfSignedCert, certs.selfSignedKey};
    case SimCertificate::kTrusted:
      break;
  }
  return {certs.serverCert, certs.serverKey};
}

InProcessSim::InProcessSim(sim::SimFixture fixture, SimTransport transport,
                           SimCertificate certificate, sim::RequestForm form) {
  sim::SimServerOptions options;
  options.requestForm = form;
  if (transport == SimTransport::kHttps) {
    std::tie(options.certFile, options.keyFile) = CertificateFiles(certificate);
  }
  server_ = std::make_unique<sim::SimServer>(std::move(fixture), options);
  server_->Start();
}

std::unique_ptr<InProcessSim> InProcessSim::FromFile(const std::filesystem::path& fixtureFile,
                                                     SimTransport transport,
                                                     SimCertificate certificate,
                                                     sim::RequestForm form) {
  return std::make_unique<InProcessSim>(sim::LoadSimFixture(fixtureFile), transport, certificate,
                                        form);
}

const std::filesystem::path& InProcessSim::CaFile() const {
  return SharedTestCertificates().caFile;
}

ChildSim::ChildSim(const std::filesystem::path& fixtureFile, SimTransport transport,
                   std::vector<std::string> extraArguments, sim::RequestForm form)
    : transport_(transport) {
  std::vector<std::string> argv{DatahubSimExecutable().string(),
                                "--fixture",
                                fixtureFile.string(),
                                "--port",
                                "0",
                                "--record-dir",
                                recordDir_.Path().string()};
  if (transport == SimTransport::kHttps) {
    const TestCertificates& certs = SharedTestCertificates();
    argv.insert(argv.end(),
                {"--cert", certs.serverCert.string(), "--key", certs.serverKey.string()});
  }
  if (form == sim::RequestForm::kStrict) argv.emplace_back("--strict");
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  try {
    RunProgram(argv, pipeFds[1], &pid_);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  close(pipeFds[1]);
  stdoutFd_ = pipeFds[0];
  const std::string first =
      ReadLine(stdoutFd_, std::chrono::steady_clock::now() + kChildStartLimit);
  const std::string prefix = std::string("listening on ") + sim::kSimHost + ":";
  const std::string portText = first.starts_with(prefix) ? first.substr(prefix.size()) : "";
  const bool numeric = !portText.empty() && portText.size() <= 5 &&
                       portText.find_first_not_of("0123456789") == std::string::npos;
  if (!numeric) {
    // The destructor does not run for an object whose constructor throws.
    Stop();
    throw std::runtime_error("datahub-sim did not start: \"" + first + "\"");
  }
  port_ = std::stoi(portText);
}

ChildSim::~ChildSim() {
  Stop();
}

std::string ChildSim::Url() const {
  return std::string(transport_ == SimTransport::kHttps ? "https" : "http") + "://" +
         sim::kSimHost + ":" + std::to_string(port_) + sim::kSimPath;
}

const std::filesystem::path& ChildSim::CaFile() const {
  return SharedTestCertificates().caFile;
}

int ChildSim::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kChildStopLimit;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    exitStatus_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) {
    close(stdoutFd_);
    stdoutFd_ = -1;
  }
  return exitStatus_;
}

}  // namespace tvx::testsupport
