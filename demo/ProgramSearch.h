// Where the demo finds the programs it starts.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarno::demo {

// The executable `name`: in the folder of the running program (an installation), then at
// `buildTreePath` relative to that folder (the build tree: "../app/ZARNOOnboaringTool"), then
// on PATH. Empty when none is found.
std::filesystem::path FindSiblingProgram(std::string_view name, std::string_view buildTreePath);

}  // namespace zarno::demo
