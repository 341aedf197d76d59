#include "platform/CryptoCleanup.h"

#include <openssl/crypto.h>

namespace tvx::platform {

void SkipCryptoCleanupAtExit() {
  // Only the first initialisation decides whether the exit handler is registered.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace tvx::platform
