#include "tests/support/SimTestSupport.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/Console.h"
#include "platform/Environment.h"

namespace zarno::testsupport {
namespace {

constexpr std::chrono::seconds kChildStartLimit{20};
constexpr std::chrono::seconds kChildStopLimit{20};

// The set of certificates the build made, where the script cannot run inside the test.
constexpr const char* kBuiltCertificatesDir =
#ifdef ZARNO_BUILT_TEST_CERTS_DIR
    ZARNO_BUILT_TEST_CERTS_DIR;
#else
    nullptr;
#endif

TestCertificates CertificatesIn(const std::filesystem::path& dir) {
  return {dir / "ca.pem",         dir / "server.pem",  dir / "server.key",  dir / "wronghost.pem",
          dir / "wronghost.key",  dir / "expired.pem", dir / "expired.key", dir / "selfsigned.pem",
          dir / "selfsigned.key", dir / "soon.pem",    dir / "soon.key",    dir / "otherca.pem",
          dir / "otherca.key"};
}

// The first line the child writes to `file`, once it is complete; empty when none came within
// the deadline or the child ended first.
std::string FirstLine(platform::ChildProcess& child, const std::filesystem::path& file,
                      std::chrono::steady_clock::time_point deadline) {
  for (bool lastLook = false;; lastLook = !child.Running()) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.find(platform::TextOutputLineEnd());
    if (end != std::string::npos) {
      text.resize(end);
      return text;
    }
    if (lastLook || std::chrono::steady_clock::now() >= deadline) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int RunAndWait(const std::vector<std::string>& argv) {
  platform::ChildProcess child({argv, platform::CurrentEnvironment(), {}});
  return child.Wait();
}

bool CanMakeTestCertificates() {
  return kBuiltCertificatesDir == nullptr;
}

std::filesystem::path TestDataDir() {
  return ZARNO_TEST_DATA_DIR;
}
std::filesystem::path DatahubSimExecutable() {
  return ZARNO_DATAHUB_SIM_EXE;
}
std::filesystem::path MakeTestCertsScript() {
  return ZARNO_MAKE_TEST_CERTS;
}

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  const int status = RunAndWait({MakeTestCertsScript().string(), "--with-bad-certs", dir.string()});
  if (status != 0) {
    throw std::runtime_error("make-test-certs failed with status " + std::to_string(status));
  }
  return CertificatesIn(dir);
}

const TestCertificates& SharedTestCertificates() {
  if (kBuiltCertificatesDir != nullptr) {
    static const TestCertificates built = CertificatesIn(kBuiltCertificatesDir);
    return built;
  }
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
    case SimCertificate::kExpiringSoon:
      return {certs.soonCert, certs.soonKey};
    case SimCertificate::kOtherCa:
      return {certs.otherCaCert, certs.otherCaKey};
    case SimCertificate::kTrusted:
      break;
  }
  return {certs.serverCert, certs.serverKey};
}

bool SimServesHttps() {
  return sim::SimServer::ServesHttps();
}

SimTransport DefaultSimTransport() {
  return SimServesHttps() ? SimTransport::kHttps : SimTransport::kHttp;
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
  const std::filesystem::path outputFile = recordDir_.Path() / "datahub-sim.out";
  child_ = std::make_unique<platform::ChildProcess>(
      platform::ChildLaunch{argv, platform::CurrentEnvironment(), outputFile});
  const std::string first =
      FirstLine(*child_, outputFile, std::chrono::steady_clock::now() + kChildStartLimit);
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
  if (child_) {
    exitStatus_ = child_->Stop(kChildStopLimit);
    child_.reset();
  }
  return exitStatus_;
}

}  // namespace zarno::testsupport
