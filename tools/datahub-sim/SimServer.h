// The simulated TVXDataHUB service on an HTTP or HTTPS server bound to 127.0.0.1.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimService.h"
#include "tools/datahub-sim/SimSoap.h"

namespace httplib {
class Server;
}

namespace zarno::sim {

inline constexpr const char* kSimHost = "127.0.0.1";
inline constexpr const char* kSimPath = "/onboarding";

// Limits that keep one client from taking the memory or the attention of the simulator.
// The largest request body taken (after any gzip decoding); a larger one is answered with 413,
// one that announces its length before any of it is read.
inline constexpr std::size_t kMaxRequestBodyBytes = std::size_t{8} << 20;
// Connections served at once, each on a thread of its own; more wait, the newest first, so that
// a new call waits for one of the busy connections to end rather than for all that came before.
inline constexpr std::size_t kMaxConnectionsServed = 64;
// A connection that sends nothing is closed after this long.
inline constexpr std::chrono::seconds kIdleConnectionTimeout{1};
// A request whose head or body pauses this long is dropped.
inline constexpr std::chrono::seconds kRequestReadTimeout{2};

struct SimServerOptions {
  int port = 0;  // 0: an ephemeral port
  // Both set: HTTPS with this certificate chain and key (PEM); both empty: plain HTTP.
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
  // When set, every request is written there as last-request.headers and last-request.body
  // (owner-only files: they hold the API key and PIN the client sent).
  std::filesystem::path recordDir;
  std::ostream* log = nullptr;  // one line per request, without its body
  // When set, served at Url() + "?wsdl" as it is instead of the description made from the
  // contract (a test's changed description, --wsdl-file).
  std::optional<std::string> description;
  // kStrict also refuses what our own client would never send (see RequestForm).
  RequestForm requestForm = RequestForm::kRelaxed;
};

struct SimRecordedRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string Header(std::string_view name) const;
};

class SimServer {
 public:
  SimServer(SimFixture fixture, SimServerOptions options);
  ~SimServer();  // stops the server
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Whether this build serves HTTPS (a certificate and key given); the Windows build serves
  // plain HTTP only.
  static bool ServesHttps();

  // Binds 127.0.0.1 and serves on a thread of its own. Throws std::runtime_error when the
  // certificate cannot be loaded or the port cannot be bound.
  void Start();
  // Stops serving, cuts scripted delays short and joins the thread. Idempotent.
  void Stop();

  int Port() const { return port_; }
  bool IsHttps() const { return !options_.certFile.empty(); }
  // "https://127.0.0.1:PORT/onboarding" (http for a plain server).
  std::string Url() const;
  // The service description served at Url() + "?wsdl", with Url() as the port's address.
  std::string Wsdl() const;

  std::size_t RequestCount() const;
  std::optional<SimRecordedRequest> LastRequest() const;
  // Why the last request was refused as malformed; empty when it was well-formed.
  std::string LastRejection() const;
  SimService& Service() { return service_; }

 private:
  void Serve(const SimRecordedRequest& request, int& status, std::string& contentType,
             std::shared_ptr<const std::string>& body, std::string& contentEncoding);
  void Record(const SimRecordedRequest& request);
  void Log(const std::string& line);

  SimServerOptions options_;
  SimService service_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string wsdl_;  // made once the port is known, before the server thread starts

  mutable std::mutex mutex_;
  // Held while a request is recorded (taken before mutex_), so that concurrent requests neither
  // share the temporary files nor leave the body of one beside the headers of another.
  std::mutex recordFilesMutex_;
  std::condition_variable stopping_;
  bool stopRequested_ = false;
  std::size_t requestCount_ = 0;
  std::optional<SimRecordedRequest> lastRequest_;
  std::string lastRejection_;
};

}  // namespace zarno::sim
