// The program's title, as it captions its message boxes.
#pragma once

#include <string>
#include <string_view>

namespace zarno::base {

// The executable's file name up to its first ".", every character after the first in lower
// case ("ZARNOOnboaringTool" -> "Zarnoonboaringtool").
std::string ApplicationTitle();
// The same rule for any program file path.
std::string ApplicationTitleOf(std::string_view programFile);

}  // namespace zarno::base
