// Unicode code points in UTF-8 texts: decoding, encoding and counting them, and their simple
// case mapping.
#pragma once

#include <string>
#include <string_view>

namespace zarno::base {

// The one Unicode-aware case mapping (simple case mapping: "jürgen" -> "JÜRGEN", "ß" stays).
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Number of code points in a UTF-8 text.
std::size_t CodePointCount(std::string_view text);

// The simple upper/lower case mapping of one code point ("ß" has none and stays).
char32_t SimpleUpperCase(char32_t cp);
char32_t SimpleLowerCase(char32_t cp);

// Decodes the code point at text[pos] and advances pos past it. A byte that does not start a
// valid sequence gives false and is skipped alone (cp is then the byte), so callers can pass
// malformed input on unchanged instead of losing it.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);

// Hands each sequence of text in order to visit(cp, valid, bytes), as DecodeUtf8 reads them (a
// byte that starts no valid sequence comes alone, valid false); stops, giving false, when visit
// gives false.
template <typename Visit>
bool ForEachCodePoint(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    const bool valid = DecodeUtf8(text, pos, cp);
    if (!visit(cp, valid, text.substr(start, pos - start))) return false;
  }
  return true;
}

}  // namespace zarno::base
