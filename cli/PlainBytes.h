// How far a text runs on with bytes that stand for themselves in what a command prints, looked at
// eight at a time: the listing and the JSON of a long answer pass every byte through here, and
// most of a service's texts are plain ASCII.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvx::cli {

// Which bytes are plain: printable ASCII (0x20 to 0x7F), and for JSON not the quote and the
// backslash either.
enum class PlainBytes { Printable, JsonString };

// The index of the first byte from `from` on that is not plain, or the size of text.
inline std::size_t PlainRunEnd(std::string_view text, std::size_t from, PlainBytes plain) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  // A high bit for some byte when one of the eight is zero (exact as to whether any is).
  const auto hasZero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
  const bool json = plain == PlainBytes::JsonString;
  std::size_t at = from;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, sizeof w);
    // A byte from 0x80 on, or one below 0x20 (w - 0x20 in each byte borrows from no byte of
    // 0x20 and more once none has its high bit set).
    std::uint64_t special = (w & kHighBits) | ((w - kOnes * 0x20) & ~w & kHighBits);
    if (json) special |= hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\'));
    if (special != 0) break;
  }
  for (; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x80 || (json && (byte == '"' || byte == '\\'))) break;
  }
  return at;
}

}  // namespace tvx::cli
