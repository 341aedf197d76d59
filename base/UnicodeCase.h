// Unicode code points in UTF-8 texts, and their simple case mapping.
#pragma once

#include <string>
#include <string_view>

namespace tvx::base {

// The simple upper/lower case mapping of one code point ("ß" has none and stays).
char32_t SimpleUpperCase(char32_t cp);
char32_t SimpleLowerCase(char32_t cp);

// Decodes the code point at text[pos] and advances pos past it. A byte that does not start a
// valid sequence gives false and is skipped alone (cp is then the byte), so callers can pass
// malformed input on unchanged instead of losing it.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tvx::base
