// Trimming texts at both ends by what counts as blank where they come from.
#pragma once

#include <string>
#include <string_view>

namespace zarno::base {

// Trimming. Each variant removes the leading and trailing characters that it counts as blank
// and returns the rest as a view into `text`; the name says what counts as blank. Bytes of
// UTF-8 sequences (128 and above) are never blank.
namespace detail {
template <class IsBlank>
constexpr std::string_view TrimWhere(std::string_view text, IsBlank isBlank) noexcept {
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}
}  // namespace detail

// Code 32 and below: the space and the control characters before it (DEL stays). For texts a
// person typed and for XML values.
constexpr std::string_view TrimControlAndSpace(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c <= ' '; });
}
// Space, tab, carriage return and line feed: around HTTP header fields and their line ends.
constexpr std::string_view TrimSpaceTabCrLf(std::string_view text) noexcept {
  return detail::TrimWhere(
      text, [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
// Space and tab: around the parts of a settings line.
constexpr std::string_view TrimSpaceAndTab(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c == ' ' || c == '\t'; });
}
// The space alone: around a number written as database text.
constexpr std::string_view TrimSpace(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c == ' '; });
}
// TrimControlAndSpace as a text of its own.
inline std::string Trim(std::string_view text) {
  return std::string(TrimControlAndSpace(text));
}

}  // namespace zarno::base
