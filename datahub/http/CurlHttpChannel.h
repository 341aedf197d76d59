// The HTTP transport channel of the DataHUB client, on libcurl with OpenSSL.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/LoopbackAddress.h"  // IsLoopbackUrl, which callers of the channel use
#include "config/Settings.h"
#include "datahub/ROTransportChannel.h"

namespace zarno::datahub::http {

// Largest response body taken from the wire (before gzip decoding).
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{256} << 20;
// Largest response body after gzip decoding.
inline constexpr std::size_t kMaxDecodedResponseBytes = std::size_t{256} << 20;
// Limit for establishing the connection, and for a pause in the traffic once it is up; the
// whole exchange is held to CurlHttpChannelLimits::callTimeout besides.
inline constexpr std::chrono::milliseconds kChannelTimeout{600000};
// Request bodies of at least this size go out gzip-compressed once the server has shown that it
// takes gzip.
inline constexpr std::size_t kCompressRequestMinBytes = 4096;
// How often the idle callback runs while an exchange waits.
inline constexpr std::chrono::milliseconds kIdleCallbackInterval{50};

struct CurlHttpChannelLimits {
  std::size_t maxResponseBodyBytes = kMaxResponseBodyBytes;
  std::size_t maxDecodedResponseBytes = kMaxDecodedResponseBytes;
  // The longest one exchange may take, connecting included (the setting ServiceTimeout).
  std::chrono::seconds callTimeout{config::kDefaultServiceTimeoutSeconds};
};

// HTTP/1.1 POST over a new connection per call, server certificate and host name always
// verified, plain http only to a loopback host, proxy from the usual environment variables
// (never for a loopback host). Not thread-safe: one exchange at a time,
// a second call while one runs (from the idle callback) fails with EROChannelBusy.
class CurlHttpChannel final : public ROTransportChannel {
 public:
  // caFile: a PEM bundle that replaces the system trust store (the setting ServiceCAFile);
  // empty: the system trust store.
  explicit CurlHttpChannel(std::string caFile = {}, CurlHttpChannelLimits limits = {});
  ~CurlHttpChannel() override;
  CurlHttpChannel(const CurlHttpChannel&) = delete;
  CurlHttpChannel& operator=(const CurlHttpChannel&) = delete;

  void SetTargetUrl(const std::string& url) override;
  const std::string& TargetUrl() const override { return targetUrl_; }
  void SetHeader(const std::string& name, const std::string& value) override;
  void UnsetHeaders() override { headers_.clear(); }
  std::string Post(std::string_view body) override;
  void SetIdleCallback(std::function<void()> callback) override {
    idleCallback_ = std::move(callback);
  }

  // Whether a response since the target last changed was gzip-encoded or listed gzip in an
  // Accept-Encoding header; then large requests are compressed.
  bool ServerAcceptsGzip() const noexcept { return serverAcceptsGzip_; }

 private:
  std::string caFile_;
  CurlHttpChannelLimits limits_;
  std::string targetUrl_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::function<void()> idleCallback_;
  bool serverAcceptsGzip_ = false;
  bool busy_ = false;
};

// The channel the programs call the service through: it trusts ServiceCAFile (or the system's
// store) and holds each call to ServiceTimeout.
std::unique_ptr<CurlHttpChannel> ServiceChannel(const config::Settings& settings);

}  // namespace zarno::datahub::http
