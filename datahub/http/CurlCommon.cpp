#include "datahub/http/CurlCommon.h"

#include <utility>

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "base/tvxstr.h"
#include "config/LoopbackAddress.h"

namespace zarno::datahub::http {
namespace {

// The user agent the service knows its clients by.
constexpr const char* kUserAgent = "Remoting SDK";

}  // namespace

EROWinInetHttpException fromCurl(CURLcode code, std::string_view detail) {
  std::string text(base::TrimSpaceTabCrLf(detail));
  if (text.empty()) {
    const char* known = curl_easy_strerror(code);
    if (known != nullptr) text = base::TrimSpaceTabCrLf(known);
  }
  if (text.empty()) {
    text =
        "Unexpected error in WinInet HTTP Channel (" + std::to_string(static_cast<int>(code)) + ")";
  }
  return EROWinInetHttpException(text, static_cast<int>(code));
}

void EnsureCurlInitialised() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) throw fromCurl(initialised);
}

std::optional<ParsedUrl> ParseHttpUrl(const std::string& url) {
  EnsureCurlInitialised();
  CurlUrl handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* raw = nullptr;
    if (curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
  };
  const auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  const bool plainHttp = base::EqualsIgnoringAsciiCase(*scheme, "http");
  if (!plainHttp && !base::EqualsIgnoringAsciiCase(*scheme, "https")) return std::nullopt;
  const bool loopback = config::IsLoopbackHost(*host);
  return ParsedUrl{std::move(handle), plainHttp, loopback, std::move(*host)};
}

void SetServiceConnection(CURL* easy, const ParsedUrl& url, const std::string& caFile,
                          bool verify) {
  SetCurlOption(easy, CURLOPT_CURLU, url.handle.get());
  // A proxy cannot reach this machine's loopback, and would see a plain request, secrets
  // included: loopback targets are never sent through one.
  if (url.loopbackHost) SetCurlOption(easy, CURLOPT_PROXY, "");
  SetCurlOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  SetCurlOption(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  SetCurlOption(easy, CURLOPT_USERAGENT, kUserAgent);
  SetCurlOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // No connection is kept: a new one for each exchange, closed after it.
  SetCurlOption(easy, CURLOPT_FRESH_CONNECT, 1L);
  SetCurlOption(easy, CURLOPT_FORBID_REUSE, 1L);
  SetCurlOption(easy, CURLOPT_NOSIGNAL, 1L);
  SetCurlOption(easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  SetCurlOption(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  // Schannel (Windows) checks revocation; best effort lets a certificate whose CA publishes no
  // revocation list pass (a site's own CA, the tests' CA) while a revoked one still fails. The
  // other TLS libraries ignore the bit.
  SetCurlOption(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!caFile.empty()) {
    SetCurlOption(easy, CURLOPT_CAINFO, caFile.c_str());
    // Only the CA file: no folder of CAs besides it. A TLS library that knows no such folders
    // (Schannel on Windows) refuses the option as not built in, and uses none anyway.
    SetCurlOptionUnlessNotBuiltIn(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
}

}  // namespace zarno::datahub::http
