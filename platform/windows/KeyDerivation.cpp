/*
 * Derives a key from a password with PBKDF2 over HMAC-SHA-256, and compares byte strings without
 * showing by timing where they differ. Each derivation opens its own provider, which is closed
 * however the function is left, and a failed step throws instead of returning a partly filled key.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

#include "platform/KeyDerivation.h"

namespace zarno::platform {
namespace {

// The HMAC-SHA-256 provider, closed when the object goes.
class HmacProvider {
 public:
  // When this throws, the destructor does not run, so no unopened handle is closed.
  HmacProvider() {
    if (::BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                      BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
      throw std::runtime_error("Password hashing failed");
  }
  ~HmacProvider() { ::BCryptCloseAlgorithmProvider(handle_, 0); }
  // A copy would close the same handle a second time.
  HmacProvider(const HmacProvider&) = delete;
  HmacProvider& operator=(const HmacProvider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
  // Refused before the cast to ULONGLONG, which would turn -1 into an enormous count.
  if (iterations < 1) throw std::runtime_error("Password hashing failed");
  const HmacProvider provider;
  std::string key(length, '\0');
  // CNG takes the buffers as unsigned bytes it does not change.
  auto* passwordBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  auto* saltBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(salt.data()));
  if (::BCryptDeriveKeyPBKDF2(
          provider.get(), passwordBytes, static_cast<ULONG>(password.size()), saltBytes,
          static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations),
          reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()), 0) != 0)
    throw std::runtime_error("Password hashing failed");
  return key;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Each pair's differing bits are ORed in, so the loop runs to the end wherever the first
  // difference lies: 0x41 against 0x43 leaves 0x02, which later equal bytes cannot clear. volatile
  // keeps the compiler from cutting the loop short.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace zarno::platform
