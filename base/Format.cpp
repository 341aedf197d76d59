// The printf-like formatter behind TVXFormat. The placeholder grammar is
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with index, width and precision as digits or "*" (width and precision only: taken from the
// next integer value), and the types d u x (integers), e f g n (floating point) and s (text),
// case-insensitive; "%%" is a percent sign. Width pads with blanks (left-justified with "-");
// precision is the minimum digit count of d u x, the digits after the point of f n, the
// significant digits of e g and the maximum length of s.
#include "base/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/UnicodeCase.h"

namespace zarno::base {
namespace {

class Formatter {
 public:
  Formatter(std::string_view format, const FormatValues& values)
      : format_(format), values_(values) {}

  std::string Run() {
    while (pos_ < format_.size()) {
      const char c = format_[pos_++];
      if (c != '%') {
        out_.push_back(c);
      } else if (pos_ < format_.size() && format_[pos_] == '%') {
        out_.push_back('%');
        ++pos_;
      } else {
        Placeholder();
      }
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw FormatError("Format '" + std::string(format_) +
                      "' invalid or incompatible with argument" +
                      (why.empty() ? "" : " (" + why + ")"));
  }

  char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

  std::optional<int> Digits() {
    if (Peek() < '0' || Peek() > '9') return std::nullopt;
    long long number = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      number = number * 10 + (format_[pos_++] - '0');
      if (number > 1'000'000) Fail("number too large");
    }
    return static_cast<int>(number);
  }

  const FormatValue::Storage& NextValue() {
    if (next_ >= values_.size()) Fail("missing argument");
    return values_[next_++].storage();
  }

  std::int64_t NextInteger() {
    const auto& value = NextValue();
    if (!std::holds_alternative<std::int64_t>(value)) Fail("integer expected");
    return std::get<std::int64_t>(value);
  }

  // A width or precision: digits, "*" (the next integer value) or nothing.
  std::optional<int> Count() {
    if (Peek() == '*') {
      ++pos_;
      const std::int64_t number = NextInteger();
      if (number < 0 || number > 1'000'000) Fail("bad width or precision");
      return static_cast<int>(number);
    }
    return Digits();
  }

  void Placeholder() {
    std::optional<int> width;
    if (auto digits = Digits()) {
      if (Peek() == ':') {
        ++pos_;
        next_ = static_cast<std::size_t>(*digits);
      } else {
        width = digits;
      }
    }
    bool leftJustify = false;
    if (!width) {
      if (Peek() == '-') {
        leftJustify = true;
        ++pos_;
      }
      width = Count();
    }
    std::optional<int> precision;
    if (Peek() == '.') {
      ++pos_;
      precision = Count();
      if (!precision) precision = 0;
    }
    if (pos_ >= format_.size()) Fail("placeholder without type");
    const char type = static_cast<char>(format_[pos_++] | 0x20);
    std::string text = Convert(type, precision);
    Pad(text, width.value_or(0), leftJustify);
  }

  std::string Convert(char type, std::optional<int> precision) {
    switch (type) {
      case 'd':
        return Integer(NextInteger(), 10, precision.value_or(0), false);
      case 'u':
        return Integer(NextInteger(), 10, precision.value_or(0), true);
      case 'x':
        return Integer(NextInteger(), 16, precision.value_or(0), true);
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        const auto& value = NextValue();
        if (!std::holds_alternative<double>(value)) Fail("floating-point value expected");
        return Float(std::get<double>(value), type, precision);
      }
      case 's': {
        const auto& value = NextValue();
        if (!std::holds_alternative<std::string>(value)) Fail("text expected");
        const std::string& text = std::get<std::string>(value);
        return precision ? Truncate(text, *precision) : text;
      }
      default:
        Fail("unknown type");
    }
  }

  // Unsigned and hexadecimal forms show a negative 32-bit number by its 32 bits, as the
  // platform's 32-bit integers do.
  static std::string Integer(std::int64_t number, unsigned base, int minDigits, bool asBits) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (asBits && number < 0) {
      magnitude = number >= INT32_MIN ? std::uint64_t{static_cast<std::uint32_t>(number)}
                                      : static_cast<std::uint64_t>(number);
    } else if (number < 0) {
      negative = true;
      magnitude = 0 - static_cast<std::uint64_t>(number);
    } else {
      magnitude = static_cast<std::uint64_t>(number);
    }
    std::string digits;
    do {
      digits.insert(digits.begin(), "0123456789ABCDEF"[magnitude % base]);
      magnitude /= base;
    } while (magnitude != 0);
    if (static_cast<int>(digits.size()) < minDigits)
      digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return negative ? "-" + digits : digits;
  }

  // snprintf with %.*f, %.*G or %.*E.
  static int PrintTo(char* buffer, std::size_t size, char conversion, int precision,
                     double number) {
    switch (conversion) {
      case 'f':
        return std::snprintf(buffer, size, "%.*f", precision, number);
      case 'G':
        return std::snprintf(buffer, size, "%.*G", precision, number);
      default:
        return std::snprintf(buffer, size, "%.*E", precision, number);
    }
  }

  static std::string Printf(char conversion, int precision, double number) {
    char buffer[512];
    const int length = PrintTo(buffer, sizeof buffer, conversion, precision, number);
    if (length < 0) throw FormatError("Floating-point value cannot be formatted");
    if (static_cast<std::size_t>(length) < sizeof buffer) return buffer;
    // Very large fixed-point numbers need more room.
    std::string big(static_cast<std::size_t>(length) + 1, '\0');
    PrintTo(big.data(), big.size(), conversion, precision, number);
    big.pop_back();
    return big;
  }

  static std::string Float(double number, char type, std::optional<int> precision) {
    if (std::isnan(number)) return "NAN";
    if (std::isinf(number)) return number < 0 ? "-INF" : "INF";
    switch (type) {
      case 'f':
        return Printf('f', std::min(precision.value_or(2), 18), number);
      case 'n':
        return Grouped(Printf('f', std::min(precision.value_or(2), 18), number));
      case 'g':
        return Printf('G', std::clamp(precision.value_or(15), 1, 18), number);
      default: {
        // Exponent with at least three digits: 1.50000000000000E+003.
        std::string text = Printf('E', std::clamp(precision.value_or(15), 1, 18) - 1, number);
        const auto e = text.find('E');
        if (e != std::string::npos && text.size() - e - 2 < 3)
          text.insert(e + 2, 3 - (text.size() - e - 2), '0');
        return text;
      }
    }
  }

  static std::string Grouped(std::string text) {
    const std::size_t start = text[0] == '-' ? 1 : 0;
    std::size_t end = text.find('.');
    if (end == std::string::npos) end = text.size();
    for (std::size_t i = end; i > start + 3; i -= 3) text.insert(i - 3, 1, ',');
    return text;
  }

  static std::string Truncate(const std::string& text, int maxCodePoints) {
    std::size_t pos = 0;
    for (int count = 0; pos < text.size() && count < maxCodePoints; ++count) {
      do {
        ++pos;
      } while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
    }
    return text.substr(0, pos);
  }

  void Pad(const std::string& text, int width, bool leftJustify) {
    const auto length = static_cast<int>(CodePointCount(text));
    const std::string fill = length < width ? std::string(width - length, ' ') : std::string();
    out_ += leftJustify ? text + fill : fill + text;
  }

  std::string_view format_;
  const FormatValues& values_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  std::string out_;
};

}  // namespace

std::string Format(std::string_view format, const FormatValues& values) {
  return Formatter(format, values).Run();
}

}  // namespace zarno::base
