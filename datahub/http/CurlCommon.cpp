#include "datahub/http/CurlCommon.h"

#include <utility>

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "base/tvxstr.h"
#include "config/LoopbackAddress.h"

namespace zarno::datahub::http {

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

}  // namespace zarno::datahub::http
