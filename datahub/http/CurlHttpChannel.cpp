// The service channel over libcurl (datahub/http/ is the only folder that talks to libcurl).
#include "datahub/http/CurlHttpChannel.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "config/LoopbackAddress.h"
#include "datahub/ROExceptions.h"
#include "datahub/http/CurlCommon.h"
#include "datahub/http/Gzip.h"

namespace zarno::datahub::http {
namespace {

constexpr const char* kAcceptEncodingHeader = "Accept-Encoding: gzip, identity";
constexpr const char* kAcceptHeader = "Accept: application/octet-stream";
constexpr const char* kInvalidUrlMessage = "Invalid URL format";
constexpr const char* kChannelBusyMessage = "Channel is busy. Try again later.";
// curl's code for an expired time limit (CURLE_OPERATION_TIMEDOUT), also the connection's.
constexpr CURLcode kTimedOut = CURLE_OPERATION_TIMEDOUT;
constexpr std::chrono::milliseconds kTimerTolerance{200};

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         }) != text.end();
}

// What arrives while the exchange runs; filled by curl's callbacks.
struct ResponseState {
  std::size_t maxBodyBytes = 0;
  std::string body;
  bool bodyTooLarge = false;
  int status = 0;
  std::string statusText;
  std::string contentEncoding;
  std::size_t contentLength = 0;  // as announced; 0 when not given or not a number
  bool listsGzip = false;         // the response had "gzip" in an Accept-Encoding header
  bool finalHeadersSeen = false;
  bool statusRejected = false;  // a status the channel fails on before reading the body
};

// A status line "HTTP/1.1 404 Not Found" starts a new response (an interim 1xx may come first).
void StartResponse(ResponseState& state, std::string_view line) {
  state.status = 0;
  state.statusText.clear();
  state.contentEncoding.clear();
  state.contentLength = 0;
  state.listsGzip = false;
  const auto codeStart = line.find(' ');
  if (codeStart == std::string_view::npos) return;
  std::string_view rest = line.substr(codeStart + 1);
  const auto codeEnd = rest.find(' ');
  const std::string_view code = rest.substr(0, codeEnd);
  int value = 0;
  for (char c : code) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || value > 999) return;
    value = value * 10 + (c - '0');
  }
  state.status = value;
  if (codeEnd != std::string_view::npos)
    state.statusText = base::TrimSpaceTabCrLf(rest.substr(codeEnd + 1));
}

// The announced length as far as it matters for reserving the body: at most `limit` (a larger
// body fails as it arrives), 0 for anything that is not a plain number.
std::size_t AnnouncedLength(std::string_view value, std::size_t limit) {
  if (value.empty()) return 0;
  std::size_t length = 0;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    length = length * 10 + static_cast<std::size_t>(c - '0');
    if (length > limit) return limit;
  }
  return length;
}

// Returns false to stop the transfer before the body is read.
bool TakeHeaderLine(ResponseState& state, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    StartResponse(state, line);
    return true;
  }
  if (base::TrimSpaceTabCrLf(line).empty()) {
    if (state.status < 200) return true;  // end of an interim response
    state.finalHeadersSeen = true;
    state.statusRejected = state.status > 299 && state.status != 500;
    return !state.statusRejected;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view name = base::TrimSpaceTabCrLf(line.substr(0, colon));
  const std::string_view value = base::TrimSpaceTabCrLf(line.substr(colon + 1));
  if (base::EqualsIgnoringAsciiCase(name, "Content-Encoding")) {
    state.contentEncoding = value;
  } else if (base::EqualsIgnoringAsciiCase(name, "Content-Length")) {
    state.contentLength = AnnouncedLength(value, state.maxBodyBytes);
  } else if (base::EqualsIgnoringAsciiCase(name, "Accept-Encoding") &&
             ContainsIgnoringCase(value, "gzip")) {
    state.listsGzip = true;
  }
  return true;
}

extern "C" std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<ResponseState*>(user);
  const std::size_t bytes = size * count;
  return TakeHeaderLine(state, std::string_view(data, bytes)) ? bytes : 0;
}

extern "C" std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<ResponseState*>(user);
  const std::size_t bytes = size * count;
  if (bytes > state.maxBodyBytes - state.body.size()) {
    state.bodyTooLarge = true;
    return 0;  // stops the transfer
  }
  // Reserved once from the announced length, so that a large body is not copied as it grows.
  if (state.body.empty() && state.contentLength > bytes) state.body.reserve(state.contentLength);
  state.body.append(data, bytes);
  return bytes;
}

// An easy handle inside a multi handle, removed and freed in the right order.
class Transfer {
 public:
  Transfer() : easy_(curl_easy_init()), multi_(curl_multi_init()) {
    if (easy_ == nullptr || multi_ == nullptr) {
      Release();
      throw fromCurl(CURLE_OUT_OF_MEMORY);
    }
    errorBuffer_[0] = '\0';
  }
  ~Transfer() { Release(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  template <typename Value>
  void Set(CURLoption option, Value value) {
    SetCurlOption(easy_, option, value);
  }
  CURL* Easy() { return easy_; }

  char* ErrorBuffer() { return errorBuffer_; }

  // Runs the transfer to its end, calling `idle` about every kIdleCallbackInterval.
  CURLcode Run(const std::function<void()>& idle) {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw fromCurl(CURLE_OUT_OF_MEMORY);
    added_ = true;
    auto lastIdle = std::chrono::steady_clock::now();
    while (true) {
      int running = 0;
      CURLMcode rc = curl_multi_perform(multi_, &running);
      if (rc != CURLM_OK) throw fromCurl(CURLE_FAILED_INIT, curl_multi_strerror(rc));
      if (running == 0) break;
      rc = curl_multi_poll(multi_, nullptr, 0, static_cast<int>(kIdleCallbackInterval.count()),
                           nullptr);
      if (rc != CURLM_OK) throw fromCurl(CURLE_FAILED_INIT, curl_multi_strerror(rc));
      const auto now = std::chrono::steady_clock::now();
      if (idle && now - lastIdle >= kIdleCallbackInterval) {
        lastIdle = now;
        idle();
      }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        return message->data.result;
      }
    }
    return CURLE_RECV_ERROR;
  }

 private:
  void Release() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    added_ = false;
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
  }

  CURL* easy_;
  CURLM* multi_;
  bool added_ = false;
  char errorBuffer_[CURL_ERROR_SIZE];
};

CurlSlist AppendHeader(CurlSlist list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw fromCurl(CURLE_OUT_OF_MEMORY);
  list.release();
  return CurlSlist(grown);
}

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

// The request's header lines: the channel's own, then the ones this transport always sends.
CurlSlist RequestHeaders(const std::vector<std::pair<std::string, std::string>>& channelHeaders,
                         bool compressed) {
  CurlSlist headers;
  bool contentTypeGiven = false;
  for (const auto& [name, value] : channelHeaders) {
    headers = AppendHeader(std::move(headers), name + ": " + value);
    contentTypeGiven = contentTypeGiven || base::EqualsIgnoringAsciiCase(name, "Content-Type");
  }
  headers = AppendHeader(std::move(headers), kAcceptEncodingHeader);
  headers = AppendHeader(std::move(headers), kAcceptHeader);
  if (compressed) headers = AppendHeader(std::move(headers), "Content-Encoding: gzip");
  // An empty value removes a header curl would add by itself.
  headers = AppendHeader(std::move(headers), "Expect:");
  if (!contentTypeGiven) headers = AppendHeader(std::move(headers), "Content-Type:");
  return headers;
}

// Everything the transfer does, apart from running: url, body and headers must outlive it, and
// the callbacks fill response.
void SetTransferOptions(Transfer& transfer, const ParsedUrl& url, std::string_view body,
                        curl_slist* headers, const std::string& caFile,
                        std::chrono::milliseconds callTimeout, ResponseState& response) {
  transfer.Set(CURLOPT_ERRORBUFFER, transfer.ErrorBuffer());
  SetServiceConnection(transfer.Easy(), url, caFile);
  transfer.Set(CURLOPT_POST, 1L);
  transfer.Set(CURLOPT_POSTFIELDS, body.data());
  transfer.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  transfer.Set(CURLOPT_HTTPHEADER, headers);
  transfer.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kChannelTimeout.count()));
  // The whole exchange, however the server paces it (a stall after the headers, a byte now and
  // then): without it a call could last for ever.
  transfer.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(callTimeout.count()));
  // Inactivity limit: fewer than one byte a second for the whole timeout ends the exchange.
  transfer.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  transfer.Set(
      CURLOPT_LOW_SPEED_TIME,
      static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(kChannelTimeout).count()));
  transfer.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  transfer.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
  transfer.Set(CURLOPT_HEADERDATA, static_cast<void*>(&response));
  transfer.Set(CURLOPT_WRITEFUNCTION, &OnBody);
  transfer.Set(CURLOPT_WRITEDATA, static_cast<void*>(&response));
}

// The call ran into ServiceTimeout: said with the setting's name and value, so that the operator
// knows which limit ended it, and with curl's own text and code.
EROWinInetHttpException CallTimeoutError(std::chrono::seconds limit, std::string_view detail) {
  const EROWinInetHttpException transport = fromCurl(kTimedOut, detail);
  return EROWinInetHttpException(
      "The service call did not end within ServiceTimeout=" + std::to_string(limit.count()) +
          " seconds of the settings and was stopped: " + transport.what(),
      transport.ErrorCode());
}

// The body as the caller reads it: gzip decoded when the response says so and it decodes.
std::string DecodedBody(ResponseState& response, std::size_t maxDecodedBytes) {
  if (!base::EqualsIgnoringAsciiCase(response.contentEncoding, "gzip"))
    return std::move(response.body);
  GzipDecodeResult decoded = GzipDecompress(response.body, maxDecodedBytes);
  switch (decoded.status) {
    case GzipDecodeResult::Status::Decoded:
      return std::move(decoded.data);
    case GzipDecodeResult::Status::TooLarge:
      throw EROMessageTooLarge("Response too large: more than " + std::to_string(maxDecodedBytes) +
                               " bytes after gzip decoding");
    case GzipDecodeResult::Status::NotGzip:
      break;
  }
  // A body that claims gzip but does not decode is used as received.
  return std::move(response.body);
}

}  // namespace

CurlHttpChannel::CurlHttpChannel(std::string caFile, CurlHttpChannelLimits limits)
    : caFile_(std::move(caFile)), limits_(limits) {
  EnsureCurlInitialised();
}

CurlHttpChannel::~CurlHttpChannel() = default;

void CurlHttpChannel::SetTargetUrl(const std::string& url) {
  if (url == targetUrl_) return;
  targetUrl_ = url;
  serverAcceptsGzip_ = false;
}

void CurlHttpChannel::SetHeader(const std::string& name, const std::string& value) {
  for (auto& header : headers_) {
    if (base::EqualsIgnoringAsciiCase(header.first, name)) {
      header.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

std::string CurlHttpChannel::Post(std::string_view body) {
  if (busy_) throw EROChannelBusy(kChannelBusyMessage);
  BusyScope busy(busy_);
  const std::optional<ParsedUrl> target = ParseHttpUrl(targetUrl_);
  if (!target) throw EROException(kInvalidUrlMessage);
  if (target->plainHttp && !target->loopbackHost) throw EROException(kPlainHttpMessage);

  std::string compressed;
  const bool compress = serverAcceptsGzip_ && body.size() >= kCompressRequestMinBytes;
  if (compress) {
    compressed = GzipCompress(body);
    body = compressed;
  }
  const CurlSlist headers = RequestHeaders(headers_, compress);

  ResponseState response;
  response.maxBodyBytes = limits_.maxResponseBodyBytes;
  Transfer transfer;
  const std::chrono::milliseconds callTimeout = limits_.callTimeout;
  SetTransferOptions(transfer, *target, body, headers.get(), caFile_, callTimeout, response);
  const auto started = std::chrono::steady_clock::now();
  const CURLcode result = transfer.Run(idleCallback_);
  // curl gives one code for all its time limits; the whole call's is the one that ran out when
  // about that much time has gone (curl rounds to its own milliseconds; the other limits are
  // whole seconds apart).
  const bool callTimedOut =
      result == kTimedOut &&
      std::chrono::steady_clock::now() - started + kTimerTolerance >= callTimeout;

  if (response.finalHeadersSeen &&
      (base::EqualsIgnoringAsciiCase(response.contentEncoding, "gzip") || response.listsGzip)) {
    serverAcceptsGzip_ = true;
  }
  if (response.statusRejected) {
    throw EROWinInetHttpException(
        response.statusText + " (" + std::to_string(response.status) + ")", response.status);
  }
  if (response.bodyTooLarge) {
    throw EROMessageTooLarge("Response too large: the server sent more than " +
                             std::to_string(limits_.maxResponseBodyBytes) + " bytes");
  }
  if (callTimedOut) throw CallTimeoutError(limits_.callTimeout, transfer.ErrorBuffer());
  if (result != CURLE_OK) throw fromCurl(result, transfer.ErrorBuffer());
  return DecodedBody(response, limits_.maxDecodedResponseBytes);
}

std::unique_ptr<CurlHttpChannel> ServiceChannel(const config::Settings& settings) {
  CurlHttpChannelLimits limits;
  limits.callTimeout = std::chrono::seconds(settings.ServiceTimeout);
  return std::make_unique<CurlHttpChannel>(settings.ServiceCAFile, limits);
}

}  // namespace zarno::datahub::http
