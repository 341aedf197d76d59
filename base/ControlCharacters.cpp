#include "base/ControlCharacters.h"

#include "base/UnicodeCase.h"

namespace zarno::base {
namespace {

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x80 && cp <= 0x9F);
}

bool IsBidiControl(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendHexDigits(std::string& out, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendHex(std::string& out, unsigned value) {
  out += "\\x";
  AppendHexDigits(out, value, 2);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  out += "\\u";
  AppendHexDigits(out, static_cast<unsigned>(cp), 4);
}

std::string Escaped(std::string_view text, bool bidiAndDelete) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t cp, bool valid, std::string_view bytes) {
    if (!valid || IsControl(cp) || (bidiAndDelete && cp == 0x7F)) {
      AppendHex(out, static_cast<unsigned>(cp));
    } else if (bidiAndDelete && IsBidiControl(cp)) {
      AppendCodePoint(out, cp);
    } else {
      out.append(bytes);
    }
    return true;
  });
  return out;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  return Escaped(text, false);
}

std::string EscapeControlAndBidiCharacters(std::string_view text) {
  return Escaped(text, true);
}

std::size_t ShownLength(std::string_view text) {
  if (text.size() <= kShownTextBytes) return text.size();
  std::size_t length = kShownTextBytes;
  // Back over continuation bytes to the start of the sequence the cut would split (at most
  // three: a longer run is no valid UTF-8 and is cut where it stands).
  for (std::size_t back = 0; back < 3 && length > 0; ++back) {
    const auto next = static_cast<unsigned char>(text[length]);
    if ((next & 0xC0) != 0x80) break;
    --length;
  }
  if ((static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) return kShownTextBytes;
  return length;
}

std::string CutNote(std::size_t fullLength) {
  return " ... (cut, " + std::to_string(fullLength) + " bytes in all)";
}

bool IsPrintableUtf8(std::string_view text) {
  return ForEachCodePoint(text, [](char32_t cp, bool valid, std::string_view) {
    return valid && !(IsControl(cp) && cp != '\t') && cp != 0x7F;
  });
}

}  // namespace zarno::base
