// Text from outside (the service, the database, the settings) made safe to show on a terminal
// or in the run log, and the check of texts that must hold no control character at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarno::base {

// Shows every C0 control character (U+0000..U+001F, the line break included) and every C1
// control character (U+0080..U+009F) as "\xHH" of its code point, and every byte that is not
// part of valid UTF-8 as "\xHH" of the byte; everything else stays as it is.
std::string EscapeControlCharacters(std::string_view text);

// As EscapeControlCharacters, and besides DEL as "\x7F" and the bidirectional controls
// (U+202A..U+202E, U+2066..U+2069), which reorder what is read around them, as "\uHHHH": for a
// text the operator must read as it is before deciding on it (the change table of a preview).
std::string EscapeControlAndBidiCharacters(std::string_view text);

// The most bytes of one text from outside that is shown (a line of the run log, a value of the
// change table, a text on the command line): a service may send texts of many megabytes.
inline constexpr std::size_t kShownTextBytes = 4 * 1024;

// How many bytes of `text` are shown: all of it up to kShownTextBytes, otherwise the longest
// beginning of at most kShownTextBytes bytes that does not end inside a UTF-8 sequence.
std::size_t ShownLength(std::string_view text);

// What follows a text cut to ShownLength on the command line: " ... (cut, N bytes in all)".
std::string CutNote(std::size_t fullLength);

// True when text is valid UTF-8 and holds no C0 control character but the tab, no DEL and no
// C1 control character: what an XML text carries unchanged.
bool IsPrintableUtf8(std::string_view text);

}  // namespace zarno::base
