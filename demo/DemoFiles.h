// Small file and randomness helpers of the demo set-up.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tvx::demo {

inline constexpr mode_t kOwnerOnly = 0600;
inline constexpr mode_t kReadableByAll = 0644;

// Writes `content` to a new file beside `file` with exactly `mode`, flushes it to disk and
// renames it over `file`, so a reader sees the old file or the whole new one, never a part.
// Throws std::runtime_error naming the file.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode);

// The whole file; throws std::runtime_error naming it when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

// `length` letters and digits from the system's cryptographic random source.
std::string RandomText(std::size_t length);

}  // namespace tvx::demo
