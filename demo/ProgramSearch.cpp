#include "demo/ProgramSearch.h"

#include <string>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/Process.h"

namespace zarno::demo {
std::filesystem::path FindSiblingProgram(std::string_view name, std::string_view buildTreePath) {
  const std::string programFolder = platform::ModuleFolder();
  if (!programFolder.empty()) {
    const std::filesystem::path folder(programFolder);
    for (const std::filesystem::path& candidate :
         {folder / platform::ProgramFileName(name),
          folder / platform::ProgramFileName(buildTreePath)})
      if (platform::IsRunnableProgram(candidate)) return candidate.lexically_normal();
  }
  const std::string path = platform::EnvironmentValue("PATH").value_or("");
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end =
        std::min(path.find(platform::SearchPathSeparator(), start), path.size());
    // An empty PATH entry means the current folder, which a program it starts should not be
    // taken from; it is skipped.
    if (end > start) {
      const std::filesystem::path candidate =
          std::filesystem::path(path.substr(start, end - start)) / platform::ProgramFileName(name);
      if (platform::IsRunnableProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace zarno::demo
