// Which bytes stand for themselves in what a command prints, and how far a text runs on with
// them: the listing and the JSON copy such runs whole and look only at the bytes between them.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarno::cli {

// Which bytes are plain: printable ASCII (0x20 to 0x7F), and for JSON not the quote and the
// backslash either.
enum class PlainBytes { Printable, JsonString };

constexpr bool IsPlain(char c, PlainBytes plain) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x80) return false;
  return plain == PlainBytes::Printable || (byte != '"' && byte != '\\');
}

// The index of the first byte from `from` on that is not plain, or the size of text.
inline std::size_t PlainRunEnd(std::string_view text, std::size_t from, PlainBytes plain) {
  std::size_t at = from;
  while (at < text.size() && IsPlain(text[at], plain)) ++at;
  return at;
}

}  // namespace zarno::cli
