#include "config/LoopbackAddress.h"

#include <array>
#include <cstddef>

#include "base/AsciiCase.h"

namespace zarno::config {
namespace {

char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// 127.x.y.z with four decimal parts of 0..255, none with a leading zero.
bool IsLoopbackIPv4(std::string_view host) {
  std::array<int, 4> parts{};
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < parts.size()) {
    const std::size_t start = i;
    int value = 0;
    while (i < host.size() && IsDigit(host[i]) && i - start < 3)
      value = value * 10 + (host[i++] - '0');
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && host[start] == '0')) return false;
    parts[count++] = value;
    if (i == host.size()) break;
    if (host[i] != '.' || count == parts.size()) return false;
    ++i;
  }
  return count == parts.size() && i == host.size() && parts[0] == 127;
}

int HexValue(char c) noexcept {
  if (IsDigit(c)) return c - '0';
  const char lower = AsciiLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Reads groups of one to four hex digits separated by ":" into `groups`; false on anything else.
bool ReadHexGroups(std::string_view text, std::array<int, 8>& groups, std::size_t& count) {
  count = 0;
  if (text.empty()) return true;
  while (true) {
    int value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && HexValue(text[digits]) >= 0 && digits < 4) {
      value = value * 16 + HexValue(text[digits++]);
    }
    if (digits == 0 || count == groups.size()) return false;
    groups[count++] = value;
    text.remove_prefix(digits);
    if (text.empty()) return true;
    if (text.front() != ':') return false;
    text.remove_prefix(1);
  }
}

// ::1 in any of its spellings (0:0:0:0:0:0:0:1, ::0:1, 0::1, ...).
bool IsLoopbackIPv6(std::string_view host) {
  std::array<int, 8> head{};
  std::array<int, 8> tail{};
  std::size_t headCount = 0;
  std::size_t tailCount = 0;
  const std::size_t gap = host.find("::");
  if (gap == std::string_view::npos) {
    if (!ReadHexGroups(host, head, headCount) || headCount != 8) return false;
  } else {
    if (host.find("::", gap + 1) != std::string_view::npos) return false;
    if (!ReadHexGroups(host.substr(0, gap), head, headCount) ||
        !ReadHexGroups(host.substr(gap + 2), tail, tailCount) || headCount + tailCount > 7) {
      return false;
    }
  }
  std::array<int, 8> address{};  // the groups left out by "::" are zero
  for (std::size_t i = 0; i < headCount; ++i) address[i] = head[i];
  for (std::size_t i = 0; i < tailCount; ++i) address[8 - tailCount + i] = tail[i];
  for (std::size_t i = 0; i < 7; ++i) {
    if (address[i] != 0) return false;
  }
  return address[7] == 1;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return IsLoopbackIPv6(host.substr(1, host.size() - 2));
  }
  return base::EqualsIgnoringAsciiCase(host, "localhost") || IsLoopbackIPv4(host) ||
         IsLoopbackIPv6(host);
}

bool IsLoopbackUrl(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, schemeEnd);
  if (!base::EqualsIgnoringAsciiCase(scheme, "http") &&
      !base::EqualsIgnoringAsciiCase(scheme, "https"))
    return false;
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::size_t hostEnd = authority.find(':');
  if (!authority.empty() && authority.front() == '[') {
    hostEnd = authority.find(']');
    if (hostEnd == std::string_view::npos) return false;
    ++hostEnd;
  }
  const std::string_view host = authority.substr(0, hostEnd);
  std::string_view port = authority.substr(host.size());
  if (!port.empty()) {
    if (port.front() != ':') return false;
    port.remove_prefix(1);
    int value = 0;
    for (const char c : port) {
      if (!IsDigit(c) || (value = value * 10 + (c - '0')) > 65535) return false;
    }
  }
  return IsLoopbackHost(host);
}

}  // namespace zarno::config
