// Matching names (bind variables, fields) against keys kept in upper case without building the
// upper-cased name for every key compared. Internal to the access layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarno::db {

// Tells whether UpperCase(name) equals a key. Plain ASCII (every statement's variables and
// columns) is compared in place; a name with other characters is upper-cased once,
// Unicode-aware, when a key needs it.
class UpperCaseKeyMatcher {
 public:
  explicit UpperCaseKeyMatcher(std::string_view name) : name_(name) {}
  bool Matches(std::string_view upperKey) const;

 private:
  bool MatchesUpperCased(std::string_view upperKey) const;

  std::string_view name_;
  mutable std::optional<bool> ascii_;
  mutable std::optional<std::string> upper_;
};

}  // namespace zarno::db
