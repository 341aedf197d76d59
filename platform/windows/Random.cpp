/*
 * Fills a buffer from the system's preferred random generator, and throws on failure so that no
 * caller goes on with unfilled bytes.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

#include "platform/Random.h"

namespace zarno::platform {

void RandomBytes(std::span<std::byte> bytes) {
  // An empty span may have a null pointer.
  if (bytes.empty()) return;
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                        static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    throw std::runtime_error("cannot read the system's random source");
}

}  // namespace zarno::platform
