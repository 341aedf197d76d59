#include "base/tvxstr.h"

#include <optional>

#include "base/ApplicationTitle.h"
#include "base/UnicodeCase.h"
#include "platform/SpecialFolders.h"

namespace zarno::base {
namespace {

template <typename Map>
std::string MapCodePoints(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t cp, bool valid, std::string_view bytes) {
    if (valid)
      AppendUtf8(out, map(cp));
    else
      out.append(bytes);
    return true;
  });
  return out;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexDigitValue(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// The number after the sign: decimal (as its magnitude), or hexadecimal after "$", "x" or
// "0x" (as its 32 bits). Nothing when a character is out of place or the number does not fit.
struct Number {
  bool hexadecimal = false;
  std::uint64_t magnitude = 0;
};

std::optional<Number> ReadNumber(std::string_view text) {
  std::size_t prefix = 0;
  if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X"))
    prefix = 1;
  else if (text.starts_with("0x") || text.starts_with("0X"))
    prefix = 2;
  const std::string_view digits = text.substr(prefix);
  if (digits.empty()) return std::nullopt;
  Number number{prefix != 0, 0};
  int significant = 0;
  for (char c : digits) {
    if (number.hexadecimal) {
      if (!IsHexDigit(c)) return std::nullopt;
      if (significant > 0 || c != '0') ++significant;
      if (significant > 8) return std::nullopt;
      number.magnitude = number.magnitude * 16 + HexDigitValue(c);
    } else {
      if (c < '0' || c > '9') return std::nullopt;
      number.magnitude = number.magnitude * 10 + static_cast<unsigned>(c - '0');
      if (number.magnitude > 2147483648ULL) return std::nullopt;
    }
  }
  return number;
}

std::string StandardTitle(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::mtWarning:
      return "Warning";
    case MsgDlgType::mtError:
      return "Error";
    case MsgDlgType::mtInformation:
      return "Information";
    case MsgDlgType::mtConfirmation:
      return "Confirm";
    case MsgDlgType::mtCustom:
      break;
  }
  return ApplicationTitle();
}

}  // namespace

std::string TVXFormat(std::string_view ThisFormat, const FormatValues& values) {
  std::string formatted;
  try {
    formatted = Format(ThisFormat, values);
  } catch (...) {
    return "** Error in String: " + std::string(ThisFormat);
  }
  if (ThisFormat.find('\\') == std::string_view::npos) return formatted;
  std::string out;
  out.reserve(formatted.size());
  for (std::size_t i = 0; i < formatted.size(); ++i) {
    if (formatted[i] != '\\') {
      out.push_back(formatted[i]);
      continue;
    }
    if (i + 1 == formatted.size()) break;  // a trailing backslash is dropped
    switch (formatted[i + 1]) {
      case '0':
        out.push_back('\0');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        // Copied; scanning goes on at the next character, so "\\n" still gives a line feed.
        out.push_back('\\');
        continue;
    }
    ++i;
  }
  return out;
}

std::string LeftPadCh(std::string_view text, char ch, int len) {
  const auto length = static_cast<long long>(CodePointCount(text));
  if (len - length < 1) return std::string(text);
  return std::string(static_cast<std::size_t>(len - length), ch) + std::string(text);
}

std::int32_t value(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto number = ReadNumber(text);
  if (!number) return 0;
  if (number->hexadecimal) {
    // All 32 bits count (80000000 and above are negative), negated with wrap-around.
    const auto bits = static_cast<std::uint32_t>(number->magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (!negative && number->magnitude > 2147483647ULL) return 0;
  return negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(number->magnitude))
                  : static_cast<std::int32_t>(number->magnitude);
}

std::string UpperCase(std::string_view text) {
  return MapCodePoints(text, SimpleUpperCase);
}
std::string LowerCase(std::string_view text) {
  return MapCodePoints(text, SimpleLowerCase);
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

void TVXShowMessage(std::string_view ThisString) {
  PresentMessage({ApplicationTitle(), std::string(ThisString), MsgDlgType::mtCustom, mbOK, 0});
}

int TVXMessageDlg(std::string_view message, MsgDlgType type, MsgDlgButtons buttons,
                  int helpContext) {
  return PresentMessage({StandardTitle(type), std::string(message), type, buttons, helpContext});
}

std::string GetSpecialFolderPath(int csidl, bool ForceFolder) {
  return platform::SpecialFolderPath(csidl, ForceFolder);
}

}  // namespace zarno::base
