#include "demo/DemoFiles.h"

#include <cstddef>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/Random.h"

namespace zarno::demo {

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RandomText(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Bytes at or above the largest multiple of the alphabet's size are skipped, so every
  // character is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string text;
  while (text.size() < length) {
    std::byte bytes[64];
    platform::RandomBytes(bytes);
    for (const std::byte byte : bytes) {
      const auto value = std::to_integer<unsigned>(byte);
      if (value < kLimit && text.size() < length) text += kAlphabet[value % kAlphabet.size()];
    }
  }
  return text;
}

}  // namespace zarno::demo
