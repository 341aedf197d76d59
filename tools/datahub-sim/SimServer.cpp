#include "tools/datahub-sim/SimServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/PrivateFiles.h"
#include "tools/datahub-sim/SimWsdl.h"

namespace zarno::sim {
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

// The connections of the server: at most `threads` served at once; a connection that comes
// while all are busy waits, and the newest waiting one is served next. A burst of connections
// that send nothing (each closed after kIdleConnectionTimeout) or send slowly then delays a new
// call by the time one of the busy ones takes to end, not by the time all of them take.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~ConnectionPool() override { shutdown(); }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void enqueue(std::function<void()> connection) override {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(connection));
    }
    changed_.notify_one();
  }

  // Serves what waits (once the server has stopped, a waiting connection is only closed) and
  // joins the threads.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  void Work() {
    while (true) {
      std::function<void()> connection;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        connection = std::move(waiting_.back());
        waiting_.pop_back();
      }
      connection();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The announced body length when it is a plain number.
std::optional<std::uint64_t> AnnouncedLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

enum class BodyRead { kWhole, kTooLarge, kBroken };

// The request body, decoded as the server decodes it, held to kMaxRequestBodyBytes: a body
// announced as larger is not read at all, one that grows past the bound (chunked, or gzip that
// decodes larger) is read no further.
BodyRead ReadBody(const httplib::Request& req, const httplib::ContentReader& content,
                  std::string& body) {
  const std::optional<std::uint64_t> announced = AnnouncedLength(req);
  if (announced && *announced > kMaxRequestBodyBytes) return BodyRead::kTooLarge;
  bool tooLarge = false;
  const bool whole = content([&](const char* data, std::size_t size) {
    if (size > kMaxRequestBodyBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (tooLarge) return BodyRead::kTooLarge;
  return whole ? BodyRead::kWhole : BodyRead::kBroken;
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

  // Limits for every connection: see kMaxConnectionsServed and the timeouts beside it. One
  // request per connection (as our client makes them), so that nothing of a refused body is
  // taken for a next request.
  server_->new_task_queue = [] { return new ConnectionPool(kMaxConnectionsServed); };
  server_->set_keep_alive_max_count(1);
  server_->set_keep_alive_timeout(kIdleConnectionTimeout.count());
  server_->set_read_timeout(kRequestReadTimeout);
  server_->set_payload_max_length(kMaxRequestBodyBytes);

  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& content) {
    SimRecordedRequest request;
    request.path = req.path;
    const BodyRead read =
        req.is_multipart_form_data() ? BodyRead::kBroken : ReadBody(req, content, request.body);
    if (read != BodyRead::kWhole) {
      const bool tooLarge = read == BodyRead::kTooLarge;
      res.status = tooLarge ? 413 : 400;
      res.set_content(
          tooLarge ? "Request body larger than " + std::to_string(kMaxRequestBodyBytes) + " bytes\n"
                   : std::string("Request body incomplete or not readable\n"),
          "text/plain");
      Log("POST " + Printable(req.path) + " -> " + std::to_string(res.status) +
          (tooLarge ? " (body too large)" : " (body not read)"));
      return;
    }
    request.headers.assign(req.headers.begin(), req.headers.end());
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
  wsdl_ = options_.description ? *options_.description : Wsdl();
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

}  // namespace zarno::sim
