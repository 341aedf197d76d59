/*
 * Fills a GatewayOptions step by step and then checks it as a whole. ApplyWebSettings and
 * ApplyListenAddress take over single values; CompleteOptions has to come after them, because it
 * weighs TLS, listen address and public URL against each other and derives what is still empty.
 * Unusable input is reported by throwing GatewayOptionsError. The remaining functions derive the
 * origin, the runtime folder and the control socket's path.
 */
#include "web/GatewayOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "config/LoopbackAddress.h"
#include "platform/Environment.h"

namespace zarno::web {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return base::UpperCase(a) == base::UpperCase(b);
}

// The character goes through unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 can be as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The whole text must be the number: "64x" stops before the x and is refused, as are an empty
// text, a leading space or plus sign, and a value too large for int. "0" and "-5" parse but fail
// the lower bound.
int PositiveNumber(std::string_view text, int limit, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > limit)
    throw GatewayOptionsError(what + " must be a number from 1 to " + std::to_string(limit));
  return value;
}

bool IsHttpsURL(const std::string& url) {
  return Lower(url).starts_with("https://");
}

}  // namespace

// Only MaxSessions is checked here, from 1 to 64. The URL and the two paths are taken as they
// stand and judged in CompleteOptions; a key that is absent leaves its option unchanged.
void ApplyWebSettings(const config::Settings& settings, GatewayOptions& options) {
  for (const auto& [key, value] : settings.Web) {
    if (EqualsIgnoringCase(key, "PublicURL")) {
      options.publicURL = value;
    } else if (EqualsIgnoringCase(key, "Certificate")) {
      options.certificateFile = value;
    } else if (EqualsIgnoringCase(key, "Key")) {
      options.keyFile = value;
    } else if (EqualsIgnoringCase(key, "MaxSessions")) {
      options.maxSessions = PositiveNumber(value, 64, "[Web] MaxSessions");
    } else {
      throw GatewayOptionsError("Settings file " + settings.SourceFile +
                                ": unknown key in [Web] (known keys: PublicURL, Certificate, "
                                "Key, MaxSessions)");
    }
  }
}

void ApplyListenAddress(const std::string& text, GatewayOptions& options) {
  // The last colon separates the port, so an IPv6 address keeps its own: "::1:6443" gives host
  // "::1" and port 6443. A text without a host, such as ":6443", is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw GatewayOptionsError("--listen takes ADDR:PORT, for example 127.0.0.1:6443");
  options.listenHost = text.substr(0, colon);
  options.listenPort =
      PositiveNumber(std::string_view(text).substr(colon + 1), 65535, "the port of --listen");
}

void CompleteOptions(GatewayOptions& options) {
  // Either file alone already counts as asking for TLS, so half a pair is an error and not a quiet
  // fall back to HTTP. Afterwards one of the two is enough to tell whether TLS is on, which
  // WebGateway relies on.
  const bool tls = !options.certificateFile.empty() || !options.keyFile.empty();
  if (tls && (options.certificateFile.empty() || options.keyFile.empty()))
    throw GatewayOptionsError(
        "TLS needs both a certificate and a key ([Web] Certificate= and "
        "Key=, or --cert and --key)");
  const bool loopback = config::IsLoopbackHost(options.listenHost);
  if (!tls && !loopback)
    throw GatewayOptionsError(
        "plain HTTP only on a loopback address: give a certificate and a "
        "key ([Web] Certificate= and Key=, or --cert and --key)");
  if (options.publicURL.empty()) {
    // A wildcard address means every interface and is nothing a browser could open, so no URL can
    // be derived from it.
    if (options.listenHost == "0.0.0.0" || options.listenHost == "::")
      throw GatewayOptionsError("behind --listen " + options.listenHost +
                                " the gateway cannot know the address operators use: set [Web] "
                                "PublicURL= (or --public-url)");
    options.publicURL = std::string(tls ? "https://" : "http://") + options.listenHost + ":" +
                        std::to_string(options.listenPort);
  }
  while (options.publicURL.ends_with('/')) options.publicURL.pop_back();
  // Trailing slashes are gone by now, because the session link appends "/#" itself. An https URL
  // is accepted even if the gateway speaks plain HTTP on loopback, as behind a proxy that handles
  // TLS.
  const bool httpsURL = IsHttpsURL(options.publicURL);
  if (!httpsURL && !(Lower(options.publicURL).starts_with("http://") &&
                     config::IsLoopbackUrl(options.publicURL)))
    throw GatewayOptionsError(
        "the public URL must be an https:// address (plain http:// only "
        "on a loopback address)");
  if (options.maxSessions < 1) throw GatewayOptionsError("MaxSessions must be at least 1");
  // The environment is consulted only when no folder was given, so an explicit folder works
  // without either variable.
  if (options.folder.empty()) options.folder = RuntimeFolder();
}

std::string OriginOf(const std::string& publicURL) {
  const auto schemeEnd = publicURL.find("://");
  if (schemeEnd == std::string::npos) return Lower(publicURL);
  const auto pathStart = publicURL.find_first_of("/?#", schemeEnd + 3);
  return Lower(publicURL.substr(0, pathStart));
}

// A variable that is set but empty counts as not set. Of "/run/a:/run/b" in RUNTIME_DIRECTORY the
// result is "/run/a".
std::filesystem::path RuntimeFolder() {
  if (const auto managed = platform::EnvironmentValue("RUNTIME_DIRECTORY");
      managed && !managed->empty()) {
    // The service manager may name several folders, separated by ':'; the first is ours.
    return managed->substr(0, managed->find(':'));
  }
  const auto runtime = platform::EnvironmentValue("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty())
    throw GatewayOptionsError(
        "no folder for the gateway: neither RUNTIME_DIRECTORY nor "
        "XDG_RUNTIME_DIR is set");
  return std::filesystem::path(*runtime) / "zarno-onboarding" / "web";
}

// The gateway and AskGateway both get the path from here, so they meet at the same socket.
std::filesystem::path ControlSocket(const std::filesystem::path& folder) {
  return folder / "control";
}

}  // namespace zarno::web
