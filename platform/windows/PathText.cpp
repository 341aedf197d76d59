/*
 * Converts paths to UTF-8 text and back, through the wide characters Windows paths hold natively.
 */
#include "platform/PathText.h"

#include "platform/windows/WindowsText.h"

namespace zarno::platform {

std::string PathText(const std::filesystem::path& path) {
  return Utf8FromWide(path.native());
}

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(WideFromUtf8(text));
}

}  // namespace zarno::platform
