// File names as the program holds them (UTF-8) and as std::filesystem holds them (on Windows
// UTF-16, where a plain string would go through the ANSI code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarno::platform {

std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view text);

}  // namespace zarno::platform
