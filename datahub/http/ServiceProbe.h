// What `doctor --service` learns from the service without calling an operation: the TLS
// handshake (protocol, certificate chain, verification) and the service description published
// at the address with "?wsdl". Only GET requests go out, no POST: no key is spent, and the
// request carries no secret (no API key, no client identifier).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarno::datahub::http {

// Largest service description taken from the wire.
inline constexpr std::size_t kMaxDescriptionBytes = std::size_t{16} << 20;

struct ProbedCertificate {
  std::string subject;
  std::string issuer;
  std::string expires;                    // as the TLS library gives it
  std::optional<std::int64_t> expiresAt;  // seconds since 1970 (UTC); none when not readable
};

struct TlsHandshake {
  bool used = false;                     // false for plain http (a loopback address)
  bool completed = false;                // the handshake ended, verified or not
  bool verified = false;                 // the chain and host name verified
  std::string protocol;                  // "TLSv1.3"; empty when the TLS library does not say
  std::string cipher;                    // empty when not known
  std::vector<ProbedCertificate> chain;  // as the server sent it, its own certificate first
  // Why the verified connection failed: curl's text and code.
  std::string failure;
  int failureCode = 0;
};

struct DescriptionFetch {
  bool answered = false;  // an HTTP response came
  int status = 0;
  std::string statusText;
  std::string body;
  std::string failure;  // the transfer failed: curl's text (or the size limit)
};

struct ServiceProbeResult {
  std::string descriptionUrl;  // the address with "?wsdl"
  TlsHandshake tls;
  // Fetched only from a verified peer (or over plain http to a loopback address).
  std::optional<DescriptionFetch> description;
};

// Probes `url` within `deadline` in all (the setting ServiceTimeout), trusting `caFile` (empty:
// the system's store) and the proxy of the environment as the channel does (none for a loopback
// address). When the verified handshake fails, a second handshake without verification, which
// sends nothing (connect only), gets the chain for the report. Throws EROException for an
// address the channel would not use (not http or https; plain http to another host).
ServiceProbeResult ProbeService(const std::string& url, const std::string& caFile,
                                std::chrono::milliseconds deadline);

// Reads an expiry date as the TLS libraries give it ("Jan  4 01:18:18 2027 GMT" from OpenSSL,
// "2027-01-04 01:18:18 GMT" from curl's own reader); none for anything else.
std::optional<std::int64_t> ParseCertificateDate(const std::string& text);

}  // namespace zarno::datahub::http
