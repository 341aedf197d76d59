// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <span>

namespace zarno::platform {

// Fills `bytes` from the system's cryptographic random source; throws std::runtime_error
// ("cannot read the system's random source") when it cannot.
void RandomBytes(std::span<std::byte> bytes);

}  // namespace zarno::platform
