#include "db/ValueText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/Trim.h"
#include "db/DatabaseError.h"

namespace zarno::db {
namespace {

bool IsNull(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

}  // namespace

std::string ValueText(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number);
    return std::string(buffer, result.ptr);
  }
  return {};
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  text = base::TrimSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

std::optional<double> ParseFloat(std::string_view text) {
  text = base::TrimSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

namespace {

// The text ValueText gives for a value, written to `buffer` for numbers.
std::string_view TextForm(const Value& value, std::array<char, 64>& buffer) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::to_chars_result result{buffer.data(), std::errc()};
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *integer);
  } else if (const auto* number = std::get_if<double>(&value)) {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *number);
  }
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

}  // namespace

bool SameValue(const Value& a, const Value& b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) && IsNull(b);
  if (a.index() == b.index()) {
    if (const auto* text = std::get_if<std::string>(&a)) return *text == std::get<std::string>(b);
    if (const auto* integer = std::get_if<std::int64_t>(&a)) {
      return *integer == std::get<std::int64_t>(b);
    }
  }
  std::array<char, 64> bufferA;
  std::array<char, 64> bufferB;
  return TextForm(a, bufferA) == TextForm(b, bufferB);
}

Value ConvertForBind(const Value& value, VariableType type, std::string_view variable) {
  if (IsNull(value)) return std::monostate{};
  const auto fail = [&](const char* typeName) -> Value {
    throw EDatabaseError("Variable :" + std::string(variable) + ": the value is not " + typeName);
  };
  switch (type) {
    case VariableType::String:
      return ValueText(value);
    case VariableType::Integer:
      if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
      if (const auto* number = std::get_if<double>(&value)) {
        if (std::fabs(*number) >= 9.2e18) return fail("an integer");
        return static_cast<std::int64_t>(std::llround(*number));
      }
      if (const auto parsed = ParseInteger(std::get<std::string>(value))) return *parsed;
      return fail("an integer");
    case VariableType::Float:
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
      }
      if (const auto* number = std::get_if<double>(&value)) return *number;
      if (const auto parsed = ParseFloat(std::get<std::string>(value))) return *parsed;
      return fail("a number");
  }
  return std::monostate{};
}

}  // namespace zarno::db
