#include <gtest/gtest.h>

#include <string>

#include "base/ControlCharacters.h"

namespace tvx::base {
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

}  // namespace
}  // namespace tvx::base
