// Salted password hashes of the embedded database's accounts (PBKDF2-HMAC-SHA256).
// Internal to the embedded driver; the only file that talks to OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace zarno::db::sqlite {

struct PasswordHash {
  std::string salt;  // raw bytes
  std::string hash;  // raw bytes
  int iterations = 0;
};

// A new hash of `password` with a random salt.
PasswordHash HashPassword(std::string_view password);
// True when `password` gives `stored`; compares in constant time.
bool VerifyPassword(std::string_view password, const PasswordHash& stored);

}  // namespace zarno::db::sqlite
