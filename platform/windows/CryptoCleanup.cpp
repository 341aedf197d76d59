#include "platform/CryptoCleanup.h"

namespace tvx::platform {

// The channel's TLS is Schannel's: no crypto library of the program's own to clean up.
void SkipCryptoCleanupAtExit() {}

}  // namespace tvx::platform
