// Matching names (bind variables, fields) against keys kept in upper case without building the
// upper-cased name for every key compared. Internal to the access layer.
#pragma once

#include <string>
#include <string_view>

namespace tvx::db {

// Tells whether UpperCase(name) equals a key. Plain ASCII names (every statement's variables
// and columns) are compared in place; others are upper-cased once, Unicode-aware.
class UpperCaseKeyMatcher {
 public:
  explicit UpperCaseKeyMatcher(std::string_view name);
  bool Matches(std::string_view upperKey) const;

 private:
  std::string_view name_;
  bool ascii_ = true;
  std::string upper_;  // UpperCase(name) when it is not plain ASCII
};

}  // namespace tvx::db
