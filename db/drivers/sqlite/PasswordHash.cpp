#include "db/drivers/sqlite/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tvx::db::sqlite {
namespace {

constexpr int kIterations = 100000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Bounds what a tampered accounts row can make LogOn spend.
constexpr int kMaxIterations = 10000000;

std::string Derive(std::string_view password, const std::string& salt, int iterations) {
  std::string hash(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(hash.size()),
                        reinterpret_cast<unsigned char*>(hash.data())) != 1) {
    throw std::runtime_error("Password hashing failed");
  }
  return hash;
}

}  // namespace

PasswordHash HashPassword(std::string_view password) {
  PasswordHash result;
  result.salt.assign(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(result.salt.data()),
                 static_cast<int>(result.salt.size())) != 1) {
    throw std::runtime_error("No random salt for the password hash");
  }
  result.iterations = kIterations;
  result.hash = Derive(password, result.salt, result.iterations);
  return result;
}

bool VerifyPassword(std::string_view password, const PasswordHash& stored) {
  if (stored.iterations < 1 || stored.iterations > kMaxIterations || stored.salt.empty() ||
      stored.hash.size() != kHashBytes) {
    return false;
  }
  const std::string computed = Derive(password, stored.salt, stored.iterations);
  return CRYPTO_memcmp(computed.data(), stored.hash.data(), kHashBytes) == 0;
}

}  // namespace tvx::db::sqlite
