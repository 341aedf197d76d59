// Comparing protocol texts by the ASCII letters alone.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarno::base {

// Whether two texts are equal when A-Z count as a-z; for protocol names and keywords (schemes,
// headers, XML attribute names), which are ASCII whatever the locale.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace zarno::base
