/*
 * Turns random bytes into the two secrets: a token as URL-safe text, and an X authority entry in
 * its binary layout. Both start from RandomBytes; the token is encoded in groups of three bytes,
 * while the cookie goes into the entry unchanged.
 */
#include "web/SessionSecrets.h"

#include <array>
#include <cstddef>

#include "platform/PrivateFiles.h"
#include "platform/Random.h"

namespace zarno::web {
namespace {

constexpr char kUrlSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kTokenBytes = 24;  // 192 bits
constexpr std::size_t kCookieBytes = 16;
// libXau's family for "any address": the entry fits every display of the server that reads it.
constexpr unsigned kFamilyWild = 0xFFFF;

// The span covers the string's own storage, so the random bytes are written in place.
std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  platform::RandomBytes(std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
  return bytes;
}

// The length comes first in two bytes, high byte first: the 18 characters of "MIT-MAGIC-COOKIE-1"
// get 0x00 0x12. A field must stay below 65536 bytes, since higher bits of the length are dropped.
void AppendCounted(std::string& out, const std::string& field) {
  out.push_back(static_cast<char>((field.size() >> 8) & 0xFF));
  out.push_back(static_cast<char>(field.size() & 0xFF));
  out += field;
}

}  // namespace

std::string NewSessionToken() {
  const std::string bytes = RandomBytes(kTokenBytes);
  std::string token;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {  // 24 bytes: 8 whole groups
    // Each byte goes through unsigned char so that one above 127 is not sign-extended over the
    // others. Reading i + 1 and i + 2 needs kTokenBytes to stay a multiple of 3.
    const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    // The shifts 18, 12, 6 and 0 take four 6-bit values from the 24 bits: bytes 0, 0, 1 become
    // "AAAB".
    for (int shift = 18; shift >= 0; shift -= 6)
      token.push_back(kUrlSafeAlphabet[(group >> shift) & 63]);
  }
  return token;
}

// The order of the fields is fixed by the format. An empty field is still written, as two zero
// bytes, so a 16-byte cookie makes an entry of 2 + 2 + 2 + 20 + 18 = 44 bytes.
std::string XAuthorityEntry(const std::string& cookie) {
  std::string entry;
  entry.push_back(static_cast<char>(kFamilyWild >> 8));
  entry.push_back(static_cast<char>(kFamilyWild & 0xFF));
  AppendCounted(entry, "");  // address
  AppendCounted(entry, "");  // display number: any
  AppendCounted(entry, "MIT-MAGIC-COOKIE-1");
  AppendCounted(entry, cookie);
  return entry;
}

void WriteNewXAuthority(const std::filesystem::path& file) {
  platform::CreatePrivateFile(file, XAuthorityEntry(RandomBytes(kCookieBytes)));
}

}  // namespace zarno::web
