#include "db/drivers/sqlite/PasswordHash.h"

#include <cstddef>
#include <span>
#include <stdexcept>

#include "platform/KeyDerivation.h"
#include "platform/Random.h"

namespace zarno::db::sqlite {
namespace {

constexpr int kIterations = 100000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Bounds what a tampered accounts row can make LogOn spend.
constexpr int kMaxIterations = 10000000;

std::string Derive(std::string_view password, const std::string& salt, int iterations) {
  return platform::Pbkdf2Sha256(password, salt, iterations, kHashBytes);
}

}  // namespace

PasswordHash HashPassword(std::string_view password) {
  PasswordHash result;
  result.salt.assign(kSaltBytes, '\0');
  try {
    platform::RandomBytes(std::as_writable_bytes(std::span(result.salt)));
  } catch (const std::runtime_error&) {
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
  return platform::ConstantTimeEqual(Derive(password, stored.salt, stored.iterations), stored.hash);
}

}  // namespace zarno::db::sqlite
