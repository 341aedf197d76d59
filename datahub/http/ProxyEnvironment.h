// Which proxy the service channel's libcurl takes from the environment for an address, decided
// by libcurl's own rules, so that `doctor --service` can say it without sending anything.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarno::datahub::http {

struct ProxyChoice {
  // The proxy as configured, without any user name or password; empty when none is used.
  std::string proxy;
  // The variable it came from ("https_proxy"), or that turned it off ("NO_PROXY"); empty when
  // no variable applies.
  std::string variable;
  bool loopback = false;  // the address is loopback: never through a proxy (the channel's rule)
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// For an http or https address of `host`: <scheme>_proxy (for https also HTTPS_PROXY; never
// HTTP_PROXY, which libcurl ignores), then all_proxy and ALL_PROXY; the first one set wins, an
// empty value meaning none. no_proxy (else NO_PROXY) turns it off: "*", or a host name or domain
// (a leading dot optional) that the host equals or ends in, or an IP address or IPv4 range
// (a.b.c.d/n) that covers it.
ProxyChoice ChooseProxy(std::string_view scheme, std::string_view host, bool loopbackHost,
                        const EnvironmentLookup& environment);

// ChooseProxy for a service address as the channel reads it (libcurl's own parser), with the
// process's environment; none when the address does not parse.
std::optional<ProxyChoice> ServiceProxy(const std::string& url);

// The proxy text with "user:password@" left out, for showing.
std::string ProxyWithoutCredentials(std::string_view proxy);

}  // namespace zarno::datahub::http
