// What the files of datahub/http/ that talk to libcurl share: curl's failures as the channel's
// exception, the library's one-time start, handle deleters and the target address as libcurl
// reads it. Internal to this folder.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datahub/ROExceptions.h"

namespace zarno::datahub::http {

// The one place where libcurl's failures become the channel's exception: the transport's own
// text (the detailed error buffer when curl filled it, else the text for the code), without
// trailing line breaks, and the code.
EROWinInetHttpException fromCurl(CURLcode code, std::string_view detail = {});

// curl_global_init once per process, before the first handle.
void EnsureCurlInitialised();

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// The target as libcurl reads it: the same handle decides the loopback rule and is handed to the
// transfer, so the address checked is the address the request goes to.
struct ParsedUrl {
  CurlUrl handle;
  bool plainHttp = false;
  bool loopbackHost = false;
  std::string host;  // as libcurl reads it (an IPv6 address in brackets)
};

// An http or https address with a host; none for anything else.
std::optional<ParsedUrl> ParseHttpUrl(const std::string& url);

// Sets one option of `easy`; curl's refusal becomes the channel's exception.
template <typename Value>
void SetCurlOption(CURL* easy, CURLoption option, Value value) {
  const CURLcode rc = curl_easy_setopt(easy, option, value);
  if (rc != CURLE_OK) throw fromCurl(rc);
}

// The same for an option the TLS library may not have (refused as not built in).
template <typename Value>
void SetCurlOptionUnlessNotBuiltIn(CURL* easy, CURLoption option, Value value) {
  const CURLcode rc = curl_easy_setopt(easy, option, value);
  if (rc != CURLE_OK && rc != CURLE_NOT_BUILT_IN) throw fromCurl(rc);
}

// What every exchange with the service keeps to, the call and the doctor's probe alike: the
// target `url`, no proxy for a loopback host, http and https over HTTP/1.1 only, the client's
// user agent, no redirect, a connection of its own closed after it, no signals; the server's
// certificate and host name verified (`verify` false only for a handshake that sends nothing)
// against `caFile` alone, or the system's store when it is empty.
void SetServiceConnection(CURL* easy, const ParsedUrl& url, const std::string& caFile,
                          bool verify = true);

// Plain http goes to a loopback address only, since the request carries secrets.
inline constexpr const char* kPlainHttpMessage =
    "Plain http is only used to a loopback address, since the request carries secrets; use an "
    "https address.";

}  // namespace zarno::datahub::http
