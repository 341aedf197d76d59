#include "db/UpperCaseKey.h"

#include "config/tvxstr.h"

namespace tvx::db {

UpperCaseKeyMatcher::UpperCaseKeyMatcher(std::string_view name) : name_(name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii_ = false;
      upper_ = UpperCase(name);
      return;
    }
  }
}

bool UpperCaseKeyMatcher::Matches(std::string_view upperKey) const {
  if (!ascii_) return upper_ == upperKey;
  // ASCII: the simple upper-case mapping changes a-z only and keeps the length.
  if (name_.size() != upperKey.size()) return false;
  for (std::size_t i = 0; i < name_.size(); ++i) {
    char c = name_[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperKey[i]) return false;
  }
  return true;
}

}  // namespace tvx::db
