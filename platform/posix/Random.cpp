#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace zarno::platform {

void RandomBytes(std::span<std::byte> bytes) {
  while (!bytes.empty()) {
    // Blocks only until the source is seeded at boot; a signal may cut a request short.
    const ssize_t count = ::getrandom(bytes.data(), bytes.size(), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw std::runtime_error("cannot read the system's random source");
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
}

}  // namespace zarno::platform
