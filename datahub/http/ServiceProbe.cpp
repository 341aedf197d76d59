#include "datahub/http/ServiceProbe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/Trim.h"
#include "base/tvxstr.h"
#include "datahub/ROExceptions.h"
#include "datahub/http/CurlCommon.h"

namespace zarno::datahub::http {
namespace {

constexpr std::string_view kProtocolNote = "SSL connection using ";

// What the callbacks of one transfer collect.
struct ProbeState {
  std::string protocol;
  std::string cipher;
  int status = 0;
  std::string statusText;
  std::string body;
  bool bodyTooLarge = false;
};

// curl's informational text names the protocol and cipher once the handshake is done:
// "SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384" (and more " / " parts in newer
// versions). Nothing of the debug text is shown or kept but these two words.
extern "C" int OnProbeDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type != CURLINFO_TEXT) return 0;
  auto& state = *static_cast<ProbeState*>(user);
  const std::string_view text(data, size);
  const std::size_t at = text.find(kProtocolNote);
  if (at == std::string_view::npos) return 0;
  std::string_view rest = base::TrimSpaceTabCrLf(text.substr(at + kProtocolNote.size()));
  const std::size_t slash = rest.find(" / ");
  state.protocol = std::string(rest.substr(0, slash));
  if (slash != std::string_view::npos) {
    rest = rest.substr(slash + 3);
    state.cipher = std::string(rest.substr(0, rest.find(" / ")));
  }
  return 0;
}

extern "C" std::size_t OnProbeHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<ProbeState*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    state.status = 0;
    state.statusText.clear();
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      std::size_t i = 0;
      for (; i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
        state.status = state.status * 10 + (rest[i] - '0');
      state.statusText = std::string(base::TrimSpaceTabCrLf(rest.substr(i)));
    }
  }
  return size * count;
}

extern "C" std::size_t OnProbeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<ProbeState*>(user);
  const std::size_t bytes = size * count;
  if (bytes > kMaxDescriptionBytes - state.body.size()) {
    state.bodyTooLarge = true;
    return 0;
  }
  state.body.append(data, bytes);
  return bytes;
}

class ProbeTransfer {
 public:
  ProbeTransfer() : easy_(curl_easy_init()) {
    if (!easy_) throw fromCurl(CURLE_OUT_OF_MEMORY);
    errorBuffer_[0] = '\0';
  }
  template <typename Value>
  void Set(CURLoption option, Value value) {
    SetCurlOption(easy_.get(), option, value);
  }
  template <typename Value>
  void SetUnlessNotBuiltIn(CURLoption option, Value value) {
    SetCurlOptionUnlessNotBuiltIn(easy_.get(), option, value);
  }
  CURL* Easy() { return easy_.get(); }
  CURLcode Perform() { return curl_easy_perform(easy_.get()); }
  std::string ErrorText(CURLcode code) const { return fromCurl(code, errorBuffer_).what(); }
  char* ErrorBuffer() { return errorBuffer_; }

  // The chain the handshake met, with what each certificate says of itself.
  std::vector<ProbedCertificate> Chain() {
    curl_certinfo* info = nullptr;
    std::vector<ProbedCertificate> chain;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr)
      return chain;
    for (int i = 0; i < info->num_of_certs; ++i) {
      ProbedCertificate certificate;
      for (curl_slist* item = info->certinfo[i]; item != nullptr; item = item->next) {
        const std::string_view line = item->data;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string value(base::TrimSpaceTabCrLf(line.substr(colon + 1)));
        if (name == "Subject") {
          certificate.subject = value;
        } else if (name == "Issuer") {
          certificate.issuer = value;
        } else if (name == "Expire date") {
          certificate.expires = value;
          certificate.expiresAt = ParseCertificateDate(value);
        }
      }
      chain.push_back(std::move(certificate));
    }
    return chain;
  }

 private:
  CurlEasy easy_;
  char errorBuffer_[CURL_ERROR_SIZE];
};

// The options every probe transfer shares: the channel's rules for the address, the proxy and
// the trust store, and what is left of the deadline.
void SetCommonOptions(ProbeTransfer& transfer, const ParsedUrl& url, const std::string& caFile,
                      bool verify, std::chrono::milliseconds left, ProbeState& state) {
  transfer.Set(CURLOPT_ERRORBUFFER, transfer.ErrorBuffer());
  SetServiceConnection(transfer.Easy(), url, caFile, verify);
  transfer.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
  // Not every TLS library gives the chain; the probe says "not known" then.
  transfer.SetUnlessNotBuiltIn(CURLOPT_CERTINFO, 1L);
  transfer.Set(CURLOPT_VERBOSE, 1L);
  transfer.Set(CURLOPT_DEBUGFUNCTION, &OnProbeDebug);
  transfer.Set(CURLOPT_DEBUGDATA, static_cast<void*>(&state));
  transfer.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  transfer.Set(CURLOPT_HEADERFUNCTION, &OnProbeHeader);
  transfer.Set(CURLOPT_HEADERDATA, static_cast<void*>(&state));
  transfer.Set(CURLOPT_WRITEFUNCTION, &OnProbeBody);
  transfer.Set(CURLOPT_WRITEDATA, static_cast<void*>(&state));
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                               std::chrono::steady_clock::now());
}

// The month of an OpenSSL date ("Jan"), 1 to 12; 0 for anything else.
int MonthNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The codes of a handshake that the TLS layer refused (the certificate, the CA file, the
// protocol), after which a handshake without verification can still show the chain.
bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::int64_t> ParseCertificateDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char monthName[4] = {};
  char zone[4] = {};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %3s", &year, &month, &day, &hour, &minute,
                  &second, zone) == 7) {
  } else if (std::sscanf(text.c_str(), "%3s %d %2d:%2d:%2d %4d %3s", monthName, &day, &hour,
                         &minute, &second, &year, zone) == 7) {
    month = MonthNumber(monthName);
  } else {
    return std::nullopt;
  }
  if (std::string_view(zone) != "GMT" || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

ServiceProbeResult ProbeService(const std::string& url, const std::string& caFile,
                                std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::optional<ParsedUrl> target = ParseHttpUrl(url);
  if (!target) throw EROException("Invalid URL format");
  if (target->plainHttp && !target->loopbackHost) throw EROException(kPlainHttpMessage);
  if (curl_url_set(target->handle.get(), CURLUPART_QUERY, "wsdl", CURLU_APPENDQUERY) != CURLUE_OK)
    throw EROException("Invalid URL format");

  ServiceProbeResult result;
  {
    char* raw = nullptr;
    if (curl_url_get(target->handle.get(), CURLUPART_URL, &raw, 0) == CURLUE_OK) {
      std::unique_ptr<char, CurlStringDeleter> owned(raw);
      result.descriptionUrl = raw;
    }
  }
  result.tls.used = !target->plainHttp;

  // The description over a verified connection: the handshake's chain and protocol come with it.
  ProbeState state;
  ProbeTransfer fetch;
  SetCommonOptions(fetch, *target, caFile, true, Left(end), state);
  fetch.Set(CURLOPT_HTTPGET, 1L);
  const CURLcode code = fetch.Perform();
  DescriptionFetch description;
  description.answered = state.status != 0;
  description.status = state.status;
  description.statusText = state.statusText;
  if (state.bodyTooLarge) {
    description.failure =
        "the description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
  } else if (code != CURLE_OK) {
    description.failure = fetch.ErrorText(code);
  }
  description.body = std::move(state.body);

  if (!result.tls.used) {
    result.description = std::move(description);
    return result;
  }
  // curl checks the host name after the handshake (and says the protocol before it): a code of
  // the TLS layer means not verified, whatever came before.
  const bool refusedByTls = IsTlsFailure(code);
  result.tls.completed = !refusedByTls && (!state.protocol.empty() || description.answered);
  result.tls.verified = result.tls.completed;
  result.tls.protocol = state.protocol;
  result.tls.cipher = state.cipher;
  if (result.tls.completed) {
    result.tls.chain = fetch.Chain();
    result.description = std::move(description);
    return result;
  }
  result.tls.failure = fetch.ErrorText(code);
  result.tls.failureCode = static_cast<int>(code);

  // A handshake that failed for its certificate: once more without verification and connect
  // only, so that the report shows the chain; nothing is sent to that peer.
  if (!refusedByTls || Left(end).count() <= 0) return result;
  ProbeState unverified;
  ProbeTransfer handshake;
  SetCommonOptions(handshake, *target, caFile, false, Left(end), unverified);
  handshake.Set(CURLOPT_CONNECT_ONLY, 1L);
  if (handshake.Perform() == CURLE_OK) {
    result.tls.completed = true;
    result.tls.protocol = unverified.protocol;
    result.tls.cipher = unverified.cipher;
    result.tls.chain = handshake.Chain();
  }
  return result;
}

}  // namespace zarno::datahub::http
