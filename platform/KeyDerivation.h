// Deriving a key from a password with the system's cryptography: PBKDF2 with HMAC-SHA-256
// (OpenSSL on Linux, CNG on Windows), so a hash made on one system checks on the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarno::platform {

// `length` bytes of PBKDF2-HMAC-SHA-256 over the password and the salt; throws
// std::runtime_error ("Password hashing failed") when the system refuses.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length);

// Whether the two texts are equal, in a time that does not tell where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace zarno::platform
