// Uses the crypto library, then tells by its exit status whether the library had cleaned up
// before the program's own exit handler ran: 0 not, 3 it had. With the argument "skip" it first
// asks for no cleanup at exit.
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/CryptoCleanup.h"

namespace {

// Registered before the library's own handler, so it runs after it: once cleaned up, the library
// refuses to initialise again.
void CheckAtExit() {
  ::_exit(OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 3);
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(CheckAtExit);
  if (argc > 1 && std::string_view(argv[1]) == "skip") tvx::platform::SkipCryptoCleanupAtExit();
  unsigned char bytes[8];
  return RAND_bytes(bytes, sizeof bytes) == 1 ? 0 : 4;
}
