// Conversions between the values the drivers exchange and the texts the tool reads and writes.
// Internal to the access layer and its drivers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/Driver.h"

namespace zarno::db {

// NULL -> "", whole numbers in decimal, floating-point numbers in their shortest exact form
// ("7", "7.5").
std::string ValueText(const Value& value);
// A whole number from decimal text (blanks around it allowed); none when it is not one.
std::optional<std::int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseFloat(std::string_view text);
// Equal as the write-back compares: NULL and "" are equal; numbers and their texts compare by
// their text form.
bool SameValue(const Value& a, const Value& b);
// Sets `value` to `text` (not empty), reusing the storage of a text it holds. Inline: the
// embedded driver calls it for every text column of every row it reads.
inline void AssignText(Value& value, std::string_view text) {
  if (auto* existing = std::get_if<std::string>(&value)) {
    existing->assign(text);
  } else {
    value.emplace<std::string>(text);
  }
}
// Exchanges two values; two texts swap their storage directly, without std::variant's dispatch
// (the embedded driver hands every column of every row read over this way).
inline void SwapValues(Value& a, Value& b) noexcept {
  auto* textA = std::get_if<std::string>(&a);
  auto* textB = std::get_if<std::string>(&b);
  if (textA != nullptr && textB != nullptr) {
    textA->swap(*textB);
  } else {
    a.swap(b);
  }
}
// `value` as a value of `type` for the variable named `variable` (for the error text); an empty
// text is NULL. Throws EDatabaseError when a text is not a number.
Value ConvertForBind(const Value& value, VariableType type, std::string_view variable);

}  // namespace zarno::db
