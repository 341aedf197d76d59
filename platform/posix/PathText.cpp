#include "platform/PathText.h"

namespace zarno::platform {

std::string PathText(const std::filesystem::path& path) {
  return path.string();
}

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(text);
}

}  // namespace zarno::platform
