#include "base/ControlCharacters.h"

#include "base/UnicodeCase.h"

namespace tvx::base {
namespace {

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x80 && cp <= 0x9F);
}

void AppendHex(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    const bool valid = DecodeUtf8(text, pos, cp);
    if (!valid || IsControl(cp)) {
      AppendHex(out, static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

bool IsPrintableUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(text, pos, cp) || (IsControl(cp) && cp != '\t') || cp == 0x7F) return false;
  }
  return true;
}

}  // namespace tvx::base
