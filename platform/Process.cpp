#include "platform/Process.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tvx::platform {

std::string CurrentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

std::error_code ChangeCurrentDirectory(const std::string& path) {
  if (chdir(path.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

std::string ModuleFileName() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string ModuleFolder() {
  const std::string file = ModuleFileName();
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace tvx::platform
