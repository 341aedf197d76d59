#include "base/ApplicationTitle.h"

#include "base/UnicodeCase.h"
#include "platform/PathText.h"
#include "platform/Process.h"

namespace zarno::base {

std::string ApplicationTitle() {
  return ApplicationTitleOf(platform::ModuleFileName());
}

std::string ApplicationTitleOf(std::string_view programFile) {
  // The system's separators: on Windows a backslash as well as a slash.
  std::string name = platform::PathText(platform::PathFromText(programFile).filename());
  name = name.substr(0, name.find('.'));
  if (name.empty()) return name;
  std::size_t pos = 0;
  char32_t cp = 0;
  DecodeUtf8(name, pos, cp);
  return name.substr(0, pos) + LowerCase(std::string_view(name).substr(pos));
}

}  // namespace zarno::base
