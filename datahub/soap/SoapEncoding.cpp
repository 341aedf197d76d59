#include "datahub/soap/SoapEncoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/AsciiCase.h"
#include "base/UnicodeCase.h"
#include "datahub/ROExceptions.h"

namespace zarno::datahub::soap {
namespace {

constexpr std::string_view kParseError = "Cannot parse SOAP error: ";

// The code points of 0x80-0x9F in windows-1252 (0 where the encoding leaves a byte undefined).
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes where ISO-8859-15 differs from ISO-8859-1.
struct Latin9Difference {
  unsigned char byte;
  char16_t codePoint;
};
constexpr Latin9Difference kLatin9Differences[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                                   {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                                   {0xBD, 0x0153}, {0xBE, 0x0178}};

enum class Encoding { Utf8, Utf16, Windows1252, Latin9, Latin1 };

struct EncodingName {
  std::string_view name;
  Encoding encoding;
};
constexpr EncodingName kEncodingNames[] = {
    {"utf-8", Encoding::Utf8},         {"utf8", Encoding::Utf8},
    {"us-ascii", Encoding::Utf8},      {"ascii", Encoding::Utf8},
    {"utf-16", Encoding::Utf16},       {"utf-16le", Encoding::Utf16},
    {"utf-16be", Encoding::Utf16},     {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252}, {"iso-8859-15", Encoding::Latin9},
    {"iso_8859-15", Encoding::Latin9}, {"latin-9", Encoding::Latin9},
    {"latin9", Encoding::Latin9},      {"iso-8859-1", Encoding::Latin1},
    {"iso_8859-1", Encoding::Latin1},  {"latin1", Encoding::Latin1},
    {"l1", Encoding::Latin1},
};

[[noreturn]] void Refuse(const std::string& why) {
  throw EROException(std::string(kParseError) + why);
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the declared encoding's name stands in `body` (offset and length), if the body starts
// with an XML declaration that names one.
struct DeclaredName {
  std::size_t offset = 0;
  std::size_t length = 0;
};
bool FindDeclaredEncoding(std::string_view body, DeclaredName& found) {
  if (!body.starts_with("<?xml")) return false;
  const std::size_t end = body.find("?>");
  if (end == std::string_view::npos) return false;
  const std::string_view declaration = body.substr(0, end);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  std::size_t i = at + 8;
  while (i < declaration.size() && IsXmlSpace(declaration[i])) ++i;
  if (i == declaration.size() || declaration[i] != '=') return false;
  ++i;
  while (i < declaration.size() && IsXmlSpace(declaration[i])) ++i;
  if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
  const char quote = declaration[i++];
  const std::size_t close = declaration.find(quote, i);
  if (close == std::string_view::npos) return false;
  found.offset = i;
  found.length = close - i;
  return true;
}

// A body in UTF-16 starts with its byte order mark or has a NUL byte in its first two.
bool LooksLikeUtf16(std::string_view body) {
  if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) return true;
  return body.size() >= 2 && (body[0] == '\0' || body[1] == '\0');
}

// True when `text` is valid UTF-8. Runs of ASCII, which is nearly all of a response, are passed
// 32 bytes at a time (a loop the compiler vectorises).
bool ValidUtf8(std::string_view text) {
  constexpr std::size_t kBlock = 32;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos + kBlock <= text.size()) {
      std::uint64_t words[kBlock / 8];
      std::memcpy(words, text.data() + pos, kBlock);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
        pos += kBlock;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t ignored = 0;
    if (!base::DecodeUtf8(text, pos, ignored)) return false;
  }
  return true;
}

std::string FromSingleByte(std::string_view body, Encoding encoding, const std::string& name) {
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  for (const char c : body) {
    const auto byte = static_cast<unsigned char>(c);
    char32_t codePoint = byte;
    if (encoding == Encoding::Windows1252 && byte >= 0x80 && byte < 0xA0) {
      codePoint = kWindows1252High[byte - 0x80];
      if (codePoint == 0) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        Refuse(std::string("the byte 0x") + kHex[byte >> 4] + kHex[byte & 15] +
               " is not defined in " + name);
      }
    } else if (encoding == Encoding::Latin9) {
      for (const Latin9Difference& difference : kLatin9Differences) {
        if (difference.byte == byte) codePoint = difference.codePoint;
      }
    }
    base::AppendUtf8(out, codePoint);
  }
  return out;
}

}  // namespace

void ConvertSoapBodyToUtf8(std::string& body) {
  if (LooksLikeUtf16(body)) return;  // the XML parser decodes it
  DeclaredName declared;
  Encoding encoding = Encoding::Utf8;
  std::string name;
  // After a UTF-8 byte order mark the body is UTF-8 whatever it declares.
  const std::size_t bom = body.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (FindDeclaredEncoding(std::string_view(body).substr(bom), declared)) {
    name = body.substr(bom + declared.offset, declared.length);
    bool known = false;
    for (const EncodingName& entry : kEncodingNames) {
      if (base::EqualsIgnoringAsciiCase(name, entry.name)) {
        encoding = entry.encoding;
        known = true;
        break;
      }
    }
    if (!known) Refuse("the encoding " + name + " is not supported");
    if (encoding == Encoding::Utf16) Refuse("the body declares " + name + " but is not UTF-16");
    if (encoding != Encoding::Utf8 && bom != 0) {
      Refuse("the body starts as UTF-8 but declares " + name);
    }
    if (encoding != Encoding::Utf8) {
      std::string converted = FromSingleByte(body, encoding, name);
      // The declaration now names what the body is. Its bytes are ASCII, so its offset stays.
      converted.replace(declared.offset, declared.length, "utf-8");
      body = std::move(converted);
      return;
    }
  }
  if (!ValidUtf8(body)) Refuse("the response is not valid UTF-8");
}

}  // namespace zarno::datahub::soap
