// Small file and randomness helpers of the demo set-up (its files are written by
// platform/PrivateFiles.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace zarno::demo {

// The whole file; throws std::runtime_error naming it when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

// `length` letters and digits from the system's cryptographic random source.
std::string RandomText(std::size_t length);

}  // namespace zarno::demo
