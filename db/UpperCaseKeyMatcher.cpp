#include "db/UpperCaseKeyMatcher.h"

#include <cstdint>
#include <cstring>

#include "base/UnicodeCase.h"

namespace zarno::db {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x80 * kEveryByte;

// Eight ASCII bytes with a-z made A-Z. Adding 0x80 - 'a' (or 0x80 - 'z' - 1) to a byte below
// 0x80 sets its high bit exactly when it is at least 'a' (or above 'z'), with no carry into the
// next byte.
std::uint64_t UpperAscii(std::uint64_t bytes) {
  const std::uint64_t fromA = bytes + (0x80 - 'a') * kEveryByte;
  const std::uint64_t pastZ = bytes + (0x80 - 'z' - 1) * kEveryByte;
  const std::uint64_t lower = fromA & ~pastZ & kHighBits;
  return bytes - (lower >> 2);  // 0x80 >> 2 is the 0x20 between a and A
}

std::uint64_t Load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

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
  // ASCII maps to itself or, for a-z, to A-Z, one byte each: a difference in the ASCII part
  // before any other character decides.
  std::size_t i = 0;
  for (; i + 8 <= name_.size(); i += 8) {
    const std::uint64_t bytes = Load8(name_.data() + i);
    if ((bytes & kHighBits) != 0) return MatchesUpperCased(upperKey);
    if (UpperAscii(bytes) != Load8(upperKey.data() + i)) return false;
  }
  for (; i < name_.size(); ++i) {
    char c = name_[i];
    if (static_cast<unsigned char>(c) >= 0x80) return MatchesUpperCased(upperKey);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperKey[i]) return false;
  }
  return true;
}

bool UpperCaseKeyMatcher::MatchesUpperCased(std::string_view upperKey) const {
  if (!upper_) upper_ = base::UpperCase(name_);
  return *upper_ == upperKey;
}

}  // namespace zarno::db
