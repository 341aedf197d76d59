/*
 * Works out which proxy variable applies to a host, or which one exempts the host. ServiceProxy
 * parses an address and passes its parts to ChooseProxy, which reads variables only through the
 * lookup it is given, so the choice can be made against any set of values. Once a proxy is found,
 * NoProxyCovers splits the exclusion list and EntryCovers tests the entries one by one, as IPv4
 * ranges or as domain suffixes depending on the host. A chosen proxy passes through
 * ProxyWithoutCredentials before it is returned.
 */
#include "datahub/http/ProxyEnvironment.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "base/Trim.h"
#include "base/tvxstr.h"
#include "datahub/http/CurlCommon.h"
#include "platform/Environment.h"

namespace zarno::datahub::http {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<std::uint32_t> Ipv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    std::size_t end = at;
    std::uint32_t part = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
           end - at < 3) {
      part = part * 10 + static_cast<std::uint32_t>(text[end] - '0');
      ++end;
    }
    if (end == at || part > 255) return std::nullopt;
    address = (address << 8) | part;
    ++parts;
    if (parts < 4) {
      if (end >= text.size() || text[end] != '.') return std::nullopt;
      ++end;
    }
    at = end;
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

std::string_view WithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

bool EntryCovers(std::string_view entry, std::string_view host) {
  if (entry == "*") return true;
  const std::string_view bare = WithoutBrackets(host);
  if (const auto hostAddress = Ipv4(bare)) {
    const std::size_t slash = entry.find('/');
    const auto network = Ipv4(entry.substr(0, slash));
    if (!network) return false;
    int bits = 32;
    if (slash != std::string_view::npos) {
      bits = 0;
      const std::string_view digits = entry.substr(slash + 1);
      if (digits.empty() || digits.size() > 2) return false;
      for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        bits = bits * 10 + (c - '0');
      }
      if (bits > 32) return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*hostAddress & mask) == (*network & mask);
  }
  std::string name = Lower(bare);
  if (!name.empty() && name.back() == '.') name.pop_back();
  std::string domain = Lower(WithoutBrackets(entry));
  if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  if (!domain.empty() && domain.back() == '.') domain.pop_back();
  // An entry of just "." ends up empty here, and an empty text is a suffix of every name.
  if (domain.empty()) return false;
  if (name == domain) return true;
  return name.size() > domain.size() && name.ends_with(domain) &&
         name[name.size() - domain.size() - 1] == '.';
}

bool NoProxyCovers(std::string_view list, std::string_view host) {
  std::size_t at = 0;
  // When at equals the size, one last empty entry is read and skipped; the step past end then
  // finishes the loop, also for an empty list.
  while (at <= list.size()) {
    std::size_t end = list.find_first_of(", ", at);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = base::TrimSpaceTabCrLf(list.substr(at, end - at));
    if (!entry.empty() && EntryCovers(entry, host)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

ProxyChoice ChooseProxy(std::string_view scheme, std::string_view host, bool loopbackHost,
                        const EnvironmentLookup& environment) {
  ProxyChoice choice;
  if (loopbackHost) {
    choice.loopback = true;
    return choice;
  }
  const std::string lowerScheme = Lower(scheme);
  std::vector<std::string> names{lowerScheme + "_proxy"};
  // libcurl leaves HTTP_PROXY alone: a CGI program gets the client's "Proxy:" header there.
  if (lowerScheme != "http") {
    std::string upper = names.front();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(upper);
  }
  names.emplace_back("all_proxy");
  names.emplace_back("ALL_PROXY");
  for (const std::string& name : names) {
    std::optional<std::string> value = environment(name.c_str());
    if (!value) continue;
    // Set but empty ends the search, so all_proxy is not consulted, and the choice names no
    // variable.
    if (value->empty()) return choice;
    for (const char* noProxyName : {"no_proxy", "NO_PROXY"}) {
      const std::optional<std::string> noProxy = environment(noProxyName);
      if (!noProxy) continue;
      if (NoProxyCovers(*noProxy, host)) {
        choice.variable = noProxyName;
        return choice;
      }
      // Only the first exclusion variable that is set counts: a no_proxy that does not cover the
      // host, even an empty one, hides NO_PROXY.
      break;
    }
    choice.proxy = ProxyWithoutCredentials(*value);
    choice.variable = name;
    return choice;
  }
  return choice;
}

std::optional<ProxyChoice> ServiceProxy(const std::string& url) {
  const std::optional<ParsedUrl> parsed = ParseHttpUrl(url);
  if (!parsed) return std::nullopt;
  return ChooseProxy(parsed->plainHttp ? "http" : "https", parsed->host, parsed->loopbackHost,
                     [](const char* name) { return platform::EnvironmentValue(name); });
}

std::string ProxyWithoutCredentials(std::string_view proxy) {
  const std::size_t schemeEnd = proxy.find("://");
  const std::size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  const std::size_t pathStart = proxy.find('/', hostStart);
  const std::size_t at =
      proxy.rfind('@', pathStart == std::string_view::npos ? proxy.size() : pathStart);
  if (at == std::string_view::npos || at < hostStart) return std::string(proxy);
  return std::string(proxy.substr(0, hostStart)) + std::string(proxy.substr(at + 1));
}

}  // namespace zarno::datahub::http
