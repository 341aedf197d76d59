#include "datahub/soap/ClientID.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <span>

#include "datahub/soap/SoapText.h"
#include "platform/Random.h"

namespace zarno::datahub::soap {

std::string NewClientID() {
  std::array<unsigned char, 16> bytes{};
  platform::RandomBytes(std::as_writable_bytes(std::span(bytes)));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  text.push_back('}');
  return text;
}

// "{8-4-4-4-12}" in upper-case hex from a GUID text with or without braces.
std::string NormalizedClientID(std::string_view text) {
  std::string_view inner = text;
  if (inner.size() == 38 && inner.front() == '{' && inner.back() == '}') {
    inner = inner.substr(1, 36);
  }
  bool valid = inner.size() == 36;
  std::string result = "{";
  for (std::size_t i = 0; valid && i < inner.size(); ++i) {
    const char c = inner[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      valid = c == '-';
    } else {
      valid = std::isxdigit(static_cast<unsigned char>(c)) != 0;
    }
    result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (!valid) throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
  result.push_back('}');
  return result;
}

}  // namespace zarno::datahub::soap
