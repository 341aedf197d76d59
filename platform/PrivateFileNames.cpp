#include <array>
#include <cstddef>
#include <string>

#include "platform/PrivateFiles.h"
#include "platform/Random.h"

namespace zarno::platform {

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& file) {
  std::array<std::byte, 8> random{};
  RandomBytes(random);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix = ".";
  for (const std::byte byte : random) {
    suffix.push_back(kDigits[std::to_integer<unsigned>(byte) >> 4]);
    suffix.push_back(kDigits[std::to_integer<unsigned>(byte) & 0xf]);
  }
  suffix += ".tmp";
  std::filesystem::path temporary = file;
  temporary += suffix;
  return temporary;
}

}  // namespace zarno::platform
