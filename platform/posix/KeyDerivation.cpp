#include "platform/KeyDerivation.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace zarno::platform {

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
  std::string key(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    throw std::runtime_error("Password hashing failed");
  }
  return key;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zarno::platform
