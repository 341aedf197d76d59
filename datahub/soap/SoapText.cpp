#include "datahub/soap/SoapText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "base/Trim.h"

namespace zarno::datahub::soap {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr std::int64_t kMillisecondsPerMinute = 60'000;

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

template <typename Int>
Int ParseDecimal(std::string_view text) {
  const std::string_view trimmed = base::TrimControlAndSpace(text);
  if (trimmed.empty()) return 0;
  std::string_view digits = trimmed;
  const bool explicitPlus = digits.front() == '+';
  if (explicitPlus) digits.remove_prefix(1);
  if (digits.empty() || (explicitPlus && digits.front() == '-')) ThrowNotAnInteger(trimmed);
  Int result{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  if (error != std::errc() || end != digits.data() + digits.size()) ThrowNotAnInteger(trimmed);
  return result;
}

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Day number of 30 December 1899, the DateTime epoch, counted from 1 January 1970.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Cursor over the fixed positions of a date/time text. A field that lies (partly) beyond the
// text reads as the shorter text and then fails to convert, so short input is an error, never
// a read past the end.
class FixedFields {
 public:
  explicit FixedFields(std::string_view text) : text_(text) {}

  unsigned Digits(std::size_t position, std::size_t count) const {
    const std::string_view field =
        position < text_.size() ? text_.substr(position, count) : std::string_view();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.size() != count || error != std::errc() || end != field.data() + field.size() ||
        field.front() == '+' || field.front() == '-') {
      ThrowNotAnInteger(field);
    }
    return value;
  }

  std::string_view Rest(std::size_t position) const {
    return position < text_.size() ? text_.substr(position) : std::string_view();
  }

 private:
  std::string_view text_;
};

// Milliseconds since midnight of "hh:nn:ss" at position.
std::int64_t ReadTime(const FixedFields& fields, std::size_t position) {
  const unsigned hour = fields.Digits(position, 2);
  const unsigned minute = fields.Digits(position + 3, 2);
  const unsigned second = fields.Digits(position + 6, 2);
  if (hour > 23 || minute > 59 || second > 59)
    throw EConvertError("Invalid argument to time encode");
  return ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

// Days since the DateTime epoch of "yyyy-mm-dd" at position.
std::int64_t ReadDate(const FixedFields& fields, std::size_t position) {
  const unsigned year = fields.Digits(position, 4);
  const unsigned month = fields.Digits(position + 5, 2);
  const unsigned day = fields.Digits(position + 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return DaysFromCivil(year, month, day) - kEpochDays;
}

// The zone's offset from UTC in milliseconds; none when the text carries no zone.
std::optional<std::int64_t> ReadZone(std::string_view zone) {
  if (zone.empty()) return std::nullopt;
  if (zone == "Z" || zone == "z") return 0;
  const FixedFields fields(zone);
  const char sign = zone.front();
  if ((sign != '+' && sign != '-') || (zone.size() != 3 && zone.size() != 5 && zone.size() != 6) ||
      (zone.size() == 6 && zone[3] != ':')) {
    throw EConvertError("'" + std::string(zone) + "' is not a valid time zone");
  }
  const unsigned hours = fields.Digits(1, 2);
  const unsigned minutes = zone.size() == 3 ? 0 : fields.Digits(zone.size() == 6 ? 4 : 3, 2);
  const std::int64_t offset = (hours * 60 + minutes) * kMillisecondsPerMinute;
  return sign == '-' ? -offset : offset;
}

// Milliseconds of a fraction of a second written as its digits ("5" is 500, "1234" is 123).
std::int64_t FractionMilliseconds(std::string_view digits) {
  std::int64_t milliseconds = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    milliseconds = milliseconds * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  }
  if (digits.size() > 3 && digits[3] >= '5') ++milliseconds;
  return milliseconds;
}

double FromMilliseconds(std::int64_t milliseconds) {
  const std::int64_t days = milliseconds >= 0 ? milliseconds / kMillisecondsPerDay
                                              : -((-milliseconds - 1) / kMillisecondsPerDay) - 1;
  const std::int64_t rest = milliseconds - days * kMillisecondsPerDay;
  return static_cast<double>(days) + static_cast<double>(rest) / kMillisecondsPerDay;
}

}  // namespace

std::string IntegerToSoapText(std::int64_t value) {
  return std::to_string(value);
}

std::int32_t SoapTextToInteger(std::string_view text) {
  return ParseDecimal<std::int32_t>(text);
}

std::int64_t SoapTextToInt64(std::string_view text) {
  return ParseDecimal<std::int64_t>(text);
}

std::string DateTimeToSoapText(double value) {
  if (value == 0 || !std::isfinite(value)) return std::string();
  // The integral part counts days; the fraction, taken without its sign, is the time of day.
  std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
  std::int64_t milliseconds =
      std::llround(std::fabs(value - static_cast<double>(days)) * kMillisecondsPerDay);
  if (milliseconds >= kMillisecondsPerDay) {
    milliseconds -= kMillisecondsPerDay;
    days += value < 0 ? -1 : 1;
  }
  const CivilDate date = CivilFromDays(days + kEpochDays);
  const auto seconds = milliseconds / 1000;
  char buffer[48];
  int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                             static_cast<long long>(date.year), date.month, date.day,
                             static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60),
                             static_cast<long long>(seconds % 60));
  if (milliseconds % 1000 != 0) {
    length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                            ".%03lld", static_cast<long long>(milliseconds % 1000));
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}

double SoapTextToDateTime(std::string_view text) {
  if (text.empty() || text == "0000-00-00T00:00:00" || text == "0000-00-00T00:00" ||
      text == "0000-00-00") {
    return 0;
  }
  const FixedFields fields(text);
  std::int64_t milliseconds = 0;
  std::string_view zone;
  switch (text.size()) {
    case 8:
    case 9:
    case 14:
      milliseconds = ReadTime(fields, 0);
      zone = fields.Rest(8);
      break;
    case 10:
    case 11:
    case 16:
      milliseconds = ReadDate(fields, 0) * kMillisecondsPerDay;
      zone = fields.Rest(10);
      break;
    default: {
      milliseconds = ReadDate(fields, 0) * kMillisecondsPerDay + ReadTime(fields, 11);
      std::string_view rest = fields.Rest(19);
      if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        std::size_t digitCount = 0;
        while (digitCount < rest.size() && rest[digitCount] >= '0' && rest[digitCount] <= '9') {
          ++digitCount;
        }
        milliseconds += FractionMilliseconds(rest.substr(0, digitCount));
        rest.remove_prefix(digitCount);
      }
      zone = rest;
    }
  }
  if (const std::optional<std::int64_t> offset = ReadZone(zone)) milliseconds -= *offset;
  return FromMilliseconds(milliseconds);
}

}  // namespace zarno::datahub::soap
