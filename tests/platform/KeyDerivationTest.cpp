// PBKDF2-HMAC-SHA-256 against known answers, the same on every system, so that an embedded
// database whose accounts were hashed on Linux opens on Windows and the other way round.
#include <gtest/gtest.h>

#include <string>

#include "platform/KeyDerivation.h"

namespace zarno::platform {
namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

TEST(KeyDerivationTest, gives_the_known_answers) {
  struct Case {
    std::string password;
    std::string salt;
    int iterations;
    std::size_t length;
    const char* expected;
  };
  std::string countingSalt;
  for (int i = 0; i < 16; ++i) countingSalt += static_cast<char>(i);
  const Case cases[] = {
      // The published vector for PBKDF2-HMAC-SHA-256 with one iteration.
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      // The embedded accounts' parameters: 100000 iterations, 16 bytes of salt, 32 of hash, a
      // password in UTF-8 with an umlaut.
      {"Demo-Passwort-\xc3\x84", countingSalt, 100000, 32,
       "deadf268a888eb584877629feb00cc54860bfae71d805e62e2e8ed54110189cf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(Pbkdf2Sha256(c.password, c.salt, c.iterations, c.length)), c.expected)
        << c.password;
}

TEST(KeyDerivationTest, compares_whole_texts_only) {
  EXPECT_TRUE(ConstantTimeEqual("same", "same"));
  EXPECT_FALSE(ConstantTimeEqual("same", "sane"));
  EXPECT_FALSE(ConstantTimeEqual("same", "sam"));
  EXPECT_TRUE(ConstantTimeEqual("", ""));
}

}  // namespace
}  // namespace zarno::platform
