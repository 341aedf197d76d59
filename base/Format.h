// The printf-like formatter and its argument list.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarno::base {

// One value of a TVXFormat argument list: a text, an integer or a floating-point number.
class FormatValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double>;
  FormatValue(const char* text) : storage_(std::string(text)) {}
  FormatValue(std::string text) : storage_(std::move(text)) {}
  FormatValue(std::string_view text) : storage_(std::string(text)) {}
  FormatValue(int number) : storage_(std::int64_t{number}) {}
  FormatValue(long number) : storage_(std::int64_t{number}) {}
  FormatValue(long long number) : storage_(std::int64_t{number}) {}
  FormatValue(unsigned number) : storage_(std::int64_t{number}) {}
  FormatValue(double number) : storage_(number) {}
  const Storage& storage() const { return storage_; }

 private:
  Storage storage_;
};

using FormatValues = std::vector<FormatValue>;

// printf-style formatting ("%s", "%d", "%x", "%f", width, precision, "%0:s" indexes, "%%").
// A placeholder is "%" [index ":"] ["-"] [width] ["." precision] type, with the types d u x
// (integers; x in upper case), e f g n (floating point) and s (text). Width pads with blanks;
// there is no "0" flag: "%.4d" gives "0007", "%04d" gives "   7".
// Throws FormatError when a placeholder does not fit its value or is malformed.
std::string Format(std::string_view format, const FormatValues& values);

class FormatError : public std::exception {
 public:
  explicit FormatError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace zarno::base
