// Test helpers: temporary folders, test certificates made at test time, and the DataHUB
// simulator on an ephemeral loopback port, in-process or as a child process.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/datahub-sim/SimServer.h"

namespace zarno::testsupport {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir : public test::TemporaryFolder {
 public:
  const std::filesystem::path& Path() const { return path(); }
};

// The files scripts/make-test-certs makes with --with-bad-certs.
struct TestCertificates {
  std::filesystem::path caFile;  // the test CA: give it to the client as ServiceCAFile
  std::filesystem::path serverCert, serverKey;          // localhost and 127.0.0.1, by the CA
  std::filesystem::path wrongHostCert, wrongHostKey;    // by the CA, for another host name
  std::filesystem::path expiredCert, expiredKey;        // by the CA, long expired
  std::filesystem::path selfSignedCert, selfSignedKey;  // right names, signed by itself
  std::filesystem::path soonCert, soonKey;              // by the CA, 10 days left at most
  std::filesystem::path otherCaCert, otherCaKey;        // right names, by another CA
};

// Runs scripts/make-test-certs --with-bad-certs DIR; throws std::runtime_error when it fails.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);
// Whether the script runs here: not inside Windows, which has no shell for it.
bool CanMakeTestCertificates();
// One set per test process, made on first use in a temporary folder removed at exit; where the
// script cannot run, the set the build made beside the test programs.
const TestCertificates& SharedTestCertificates();

// tests/data in the source tree, and the built datahub-sim and make-test-certs.
std::filesystem::path TestDataDir();
std::filesystem::path DatahubSimExecutable();
std::filesystem::path MakeTestCertsScript();

// Runs a program (no shell) with its output going where this process's goes, and returns its
// exit status (128 + the signal when one ended it).
int RunAndWait(const std::vector<std::string>& argv);

// One onboarding entry of a simulator fixture: vendor "V<number>" of `company` with the queue
// MQ-4711, its own queue and user named after the number, and every secret a text of its own
// ("Queue-Secret-100", "Zip-Secret-100", "MailPin-Secret-100"), so that a leak can be found.
inline nlohmann::ordered_json VendorEntry(std::string_view company, int number,
                                          std::string_view name) {
  const std::string n = std::to_string(number);
  return {{"CompanyID", company},
          {"VendorID", "V" + n},
          {"VendorName", name},
          {"CompanyMessageQueue", "MQ-4711"},
          {"CompanyEMailAddress", "onboarding@muster.example"},
          {"ContractorMessageQueue", "MQ-V" + n},
          {"MessageQueueUserID", "mq-user-v" + n},
          {"MessageQueuePassword", "Queue-Secret-" + n},
          {"ZIPPassword", "Zip-Secret-" + n},
          {"EMailPin", "MailPin-Secret-" + n}};
}

enum class SimTransport { kHttps, kHttp };

// Whether this build's simulator serves HTTPS (the Windows one serves plain HTTP only).
bool SimServesHttps();
// HTTPS where the simulator serves it, else HTTP: what a test that is not about TLS uses.
SimTransport DefaultSimTransport();

// Skips the current test when it needs an HTTPS server on loopback (the simulator or a test's
// own) and this build's servers speak plain HTTP only.
#define ZARNO_SKIP_WITHOUT_HTTPS_SERVERS()     \
  if (!::zarno::testsupport::SimServesHttps()) \
  GTEST_SKIP() << "needs an HTTPS server on loopback; this build's servers speak plain HTTP only"

// Which certificate an HTTPS simulator presents.
enum class SimCertificate { kTrusted, kWrongHost, kExpired, kSelfSigned, kExpiringSoon, kOtherCa };

// The certificate chain and key (PEM) of that kind from SharedTestCertificates().
std::pair<std::filesystem::path, std::filesystem::path> CertificateFiles(
    SimCertificate certificate);

// The simulators of the tests check requests strictly by default (--strict), so that whatever
// our client sends is held to the exact form; kRelaxed serves them as standard tooling meets it.

// The simulator in this process: Url() and CaFile() for the client, Server() for what it
// received. Started by the constructor, stopped by the destructor.
class InProcessSim {
 public:
  explicit InProcessSim(sim::SimFixture fixture, SimTransport transport = DefaultSimTransport(),
                        SimCertificate certificate = SimCertificate::kTrusted,
                        sim::RequestForm form = sim::RequestForm::kStrict);
  // The fixture from a JSON file (for example TestDataDir() / "sim/behaviours.json").
  static std::unique_ptr<InProcessSim> FromFile(
      const std::filesystem::path& fixtureFile, SimTransport transport = DefaultSimTransport(),
      SimCertificate certificate = SimCertificate::kTrusted,
      sim::RequestForm form = sim::RequestForm::kStrict);

  std::string Url() const { return server_->Url(); }
  int Port() const { return server_->Port(); }
  const std::filesystem::path& CaFile() const;
  sim::SimServer& Server() { return *server_; }

 private:
  std::unique_ptr<sim::SimServer> server_;
};

// The datahub-sim executable as a child process, stopped (SIGTERM, then waited for; on Windows
// ended at once) when the object goes. Its stdout and stderr go to a file in RecordDir().
class ChildSim {
 public:
  explicit ChildSim(const std::filesystem::path& fixtureFile,
                    SimTransport transport = DefaultSimTransport(),
                    std::vector<std::string> extraArguments = {},
                    sim::RequestForm form = sim::RequestForm::kStrict);
  ~ChildSim();
  ChildSim(const ChildSim&) = delete;
  ChildSim& operator=(const ChildSim&) = delete;

  std::string Url() const;
  int Port() const { return port_; }
  platform::ProcessId Pid() const { return child_->Pid(); }
  const std::filesystem::path& CaFile() const;
  // The simulator records each request here (last-request.headers, last-request.body).
  const std::filesystem::path& RecordDir() const { return recordDir_.Path(); }
  // Sends SIGTERM and waits; returns the exit status (128 + the signal when one ended it). On
  // Windows the simulator is ended at once (128 + SIGTERM).
  int Stop();

 private:
  TempDir recordDir_;
  SimTransport transport_;
  std::unique_ptr<platform::ChildProcess> child_;
  int port_ = 0;
  int exitStatus_ = -1;
};

}  // namespace zarno::testsupport
