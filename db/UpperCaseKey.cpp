#include "db/UpperCaseKey.h"

#include "config/tvxstr.h"

namespace tvx::db {

bool UpperCaseKeyMatcher::Matches(std::string_view upperKey) const {
  if (name_.size() != upperKey.size()) {
    // Only characters outside ASCII can change their length when upper-cased.
    if (!ascii_) {
      ascii_ = true;
      for (char c : name_) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii_ = false;
      }
    }
    return !*ascii_ && MatchesUpperCased(upperKey);
  }
  for (std::size_t i = 0; i < name_.size(); ++i) {
    char c = name_[i];
    if (static_cast<unsigned char>(c) >= 0x80) return MatchesUpperCased(upperKey);
    // ASCII maps to itself or, for a-z, to A-Z: a difference in the ASCII part so far decides.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperKey[i]) return false;
  }
  return true;
}

bool UpperCaseKeyMatcher::MatchesUpperCased(std::string_view upperKey) const {
  if (!upper_) upper_ = UpperCase(name_);
  return *upper_ == upperKey;
}

}  // namespace tvx::db
