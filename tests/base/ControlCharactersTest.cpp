#include <gtest/gtest.h>

#include <string>

#include "base/ControlCharacters.h"

namespace zarno::base {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
  bool printable;  // what IsPrintableUtf8 says of text
};

TEST(EscapeControlCharacters, shows_c0_c1_and_invalid_bytes_as_hex_and_keeps_the_rest) {
  const EscapeCase cases[] = {
      {"plain text", "Müller Transporte", "Müller Transporte", true},
      {"empty", "", "", true},
      {"ESC sequence", "\x1b[31mrot\x1b[0m", "\\x1B[31mrot\\x1B[0m", false},
      {"BEL and BS", "a\a\bb", "a\\x07\\x08b", false},
      {"line break and carriage return", "eins\r\nzwei", "eins\\x0D\\x0Azwei", false},
      {"tab", "a\tb", "a\\x09b", true},
      {"NUL", std::string("a\0b", 3), "a\\x00b", false},
      {"C1 CSI as UTF-8",
       "a\xc2\x9b"
       "31m",
       "a\\x9B31m", false},
      {"first and last C1", "\xc2\x80\xc2\x9f", "\\x80\\x9F", false},
      {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0", true},
      {"a lone C1 byte is invalid UTF-8",
       "a\x9b"
       "b",
       "a\\x9Bb", false},
      {"windows-1252 umlaut", "M\xfcller", "M\\xFCller", false},
      {"half a sequence at the end", "ab\xe2\x82", "ab\\xE2\\x82", false},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF", false},
      {"four-byte sequence", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},
      {"DEL is shown as it is", "a\x7f", "a\x7f", false},
      {"a backslash stays", "a\\x41", "a\\x41", true},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
    EXPECT_EQ(IsPrintableUtf8(c.text), c.printable);
  }
}

TEST(EscapeControlAndBidiCharacters, also_shows_del_and_the_bidirectional_controls) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "Müller Transporte", "Müller Transporte"},
      {"line break and C1 CSI",
       "Nord\n\xc2\x9b"
       "2JForged",
       "Nord\\x0A\\x9B2JForged"},
      {"cursor up, erase line", "a@b.example\x1b[1A\x1b[2K", "a@b.example\\x1B[1A\\x1B[2K"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"right-to-left override U+202E",
       "V\xe2\x80\xae"
       "001",
       "V\\u202E001"},
      {"first embedding U+202A", "\xe2\x80\xaa", "\\u202A"},
      {"isolates U+2066..U+2069", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"U+2065 and U+2029 are no bidi controls", "\xe2\x81\xa5\xe2\x80\xa9",
       "\xe2\x81\xa5\xe2\x80\xa9"},
      {"invalid UTF-8", "M\xfcller", "M\\xFCller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControlAndBidiCharacters(c.text), c.shown);
  }
  // The run log's escaping keeps both as they are.
  EXPECT_EQ(EscapeControlCharacters("a\x7f\xe2\x80\xae"), "a\x7f\xe2\x80\xae");
}

TEST(ShownLength, cuts_a_long_text_at_the_limit_and_never_inside_a_utf8_sequence) {
  const std::size_t limit = kShownTextBytes;
  struct Case {
    const char* name;
    std::string text;
    std::size_t shown;
  };
  const std::string euro = "\xe2\x82\xac";
  const Case cases[] = {
      {"short", "abc", 3},
      {"exactly the limit", std::string(limit, 'a'), limit},
      {"one byte more", std::string(limit + 1, 'a'), limit},
      {"100 KiB", std::string(100 * 1024, 'a'), limit},
      {"a euro sign across the limit", std::string(limit - 1, 'a') + euro + "b", limit - 1},
      {"a euro sign ending at the limit", std::string(limit - 3, 'a') + euro + "b", limit},
      {"a four-byte sequence across the limit", std::string(limit - 2, 'a') + "\xf0\x9f\x98\x80",
       limit - 2},
      {"a run of continuation bytes is cut where it stands",
       std::string(limit - 4, 'a') + std::string(8, '\x80'), limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownLength(c.text), c.shown);
  }
  EXPECT_EQ(CutNote(104857600), " ... (cut, 104857600 bytes in all)");
}

}  // namespace
}  // namespace zarno::base
