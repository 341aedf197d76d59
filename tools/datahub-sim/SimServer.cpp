#include "tools/datahub-sim/SimServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "platform/PrivateFiles.h"
#include "tools/datahub-sim/SimWsdl.h"

namespace tvx::sim {
namespace {

constexpr int kStartWaitSteps = 10000;  // 1 ms each

std::string Gzip(const std::string& body) {
  httplib::detail::gzip_compressor compressor;
  std::string out;
  const bool done =
      compressor.compress(body.data(), body.size(), true, [&](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
      });
  if (!done) throw std::runtime_error("gzip encoding failed");
  return out;
}

// Control characters of the request (in its path, or quoted in a refusal) are not copied into
// the log, so one request always gives one log line.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return out;
}

// Written through a file made anew, readable by the owner only, so one left behind with other
// permissions cannot expose content.
void WritePrivateFile(const std::filesystem::path& file, const std::string& content) {
  platform::ReplacePrivateFile(file, content);
}

}  // namespace

std::string SimRecordedRequest::Header(std::string_view name) const {
  SimHttpRequest view{path, headers, {}};
  return view.Header(name);
}

SimServer::SimServer(SimFixture fixture, SimServerOptions options)
    : options_(std::move(options)), service_(std::move(fixture), options_.requestForm) {}

SimServer::~SimServer() {
  Stop();
}

std::string SimServer::Url() const {
  return std::string(IsHttps() ? "https" : "http") + "://" + kSimHost + ":" +
         std::to_string(port_) + kSimPath;
}

std::string SimServer::Wsdl() const {
  return ServiceWsdl(service_.TargetNamespace(), Url());
}

bool SimServer::ServesHttps() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

void SimServer::Start() {
  if (server_) throw std::runtime_error("datahub-sim: already started");
  if (options_.certFile.empty() != options_.keyFile.empty()) {
    throw std::runtime_error("datahub-sim: HTTPS needs both a certificate and a key");
  }
  if (IsHttps()) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto tls =
        std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
    if (!tls->is_valid()) {
      throw std::runtime_error("datahub-sim: cannot load the certificate " +
                               options_.certFile.string() + " with the key " +
                               options_.keyFile.string());
    }
    server_ = std::move(tls);
#else
    throw std::runtime_error("datahub-sim: this build serves plain HTTP only (no --cert, --key)");
#endif
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!options_.recordDir.empty()) std::filesystem::create_directories(options_.recordDir);
  // Header and body go out in separate writes; without this the body waits for the client's
  // delayed acknowledgement (about 40 ms a call).
  server_->set_tcp_nodelay(true);

  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    SimRecordedRequest request;
    request.path = req.path;
    request.headers.assign(req.headers.begin(), req.headers.end());
    request.body = req.body;
    int status = 200;
    std::string contentType;
    std::shared_ptr<const std::string> body;
    std::string contentEncoding;
    Serve(request, status, contentType, body, contentEncoding);
    res.status = status;
    if (!contentEncoding.empty()) res.set_header("Content-Encoding", contentEncoding);
    // A provider of known length keeps the server from compressing on its own.
    res.set_content_provider(
        body->size(), contentType,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        });
  });

  // The service description, for tooling that builds its client from it.
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const bool described = req.path == kSimPath && req.has_param("wsdl");
    res.status = described ? 200 : 404;
    if (described) {
      res.set_content(wsdl_, kSoapContentType.data());
    } else {
      res.set_content("<html><body>HTTP status 404</body></html>", "text/html");
    }
    Log("GET " + Printable(req.target) + " -> " + std::to_string(res.status));
  });

  const int port = options_.port;
  const bool bound = port == 0 ? (port_ = server_->bind_to_any_port(kSimHost)) > 0
                               : server_->bind_to_port(kSimHost, port);
  if (!bound) {
    server_.reset();
    throw std::runtime_error("datahub-sim: cannot listen on " + std::string(kSimHost) + ":" +
                             std::to_string(port));
  }
  if (port != 0) port_ = port;
  wsdl_ = Wsdl();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only takes effect once the server runs, so Start returns when it does.
  for (int waited = 0; !server_->is_running() && waited < kStartWaitSteps; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SimServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  stopping_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

void SimServer::Serve(const SimRecordedRequest& request, int& status, std::string& contentType,
                      std::shared_ptr<const std::string>& body, std::string& contentEncoding) {
  Record(request);
  SimHttpResponse response = service_.Handle({request.path, request.headers, request.body});
  {
    std::lock_guard lock(mutex_);
    lastRejection_ = response.rejectionReason;
  }
  Log("POST " + Printable(request.path) + " " +
      (response.operation.empty() ? "-" : response.operation) + " -> " +
      std::to_string(response.status) +
      (response.rejectionReason.empty()
           ? ""
           : " (refused: " + Printable(response.rejectionReason) + ")"));
  if (response.delay.count() > 0) {
    std::unique_lock lock(mutex_);
    stopping_.wait_for(lock, response.delay, [this] { return stopRequested_; });
  }
  status = response.status;
  contentType = response.contentType;
  if (response.gzip) {
    body = std::make_shared<const std::string>(
        Gzip(response.preparedBody ? *response.preparedBody : response.body));
  } else if (response.preparedBody) {
    body = std::move(response.preparedBody);
  } else {
    body = std::make_shared<const std::string>(std::move(response.body));
  }
  if (response.gzip || response.falseGzip) contentEncoding = "gzip";
}

void SimServer::Record(const SimRecordedRequest& request) {
  // The files and LastRequest() name the same request, also when requests come in together.
  std::lock_guard files(recordFilesMutex_);
  {
    std::lock_guard lock(mutex_);
    ++requestCount_;
    lastRequest_ = request;
  }
  if (options_.recordDir.empty()) return;
  std::string headers = "POST " + request.path + "\n";
  for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\n";
  try {
    WritePrivateFile(options_.recordDir / "last-request.body", request.body);
    WritePrivateFile(options_.recordDir / "last-request.headers", headers);
  } catch (const std::exception& error) {
    Log(error.what());
  }
}

void SimServer::Log(const std::string& line) {
  if (options_.log == nullptr) return;
  std::lock_guard lock(mutex_);
  *options_.log << "datahub-sim: " << line << std::endl;
}

std::size_t SimServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

std::optional<SimRecordedRequest> SimServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

std::string SimServer::LastRejection() const {
  std::lock_guard lock(mutex_);
  return lastRejection_;
}

}  // namespace tvx::sim
