#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zarno::platform {
namespace {

std::string Environment(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::string(text) : std::string();
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only
// "$HOME/..." and absolute paths are valid there; anything else is ignored.
std::string XdgDocumentsFolder(const std::string& home) {
  std::string configHome = Environment("XDG_CONFIG_HOME");
  if (configHome.empty()) {
    if (home.empty()) return {};
    configHome = home + "/.config";
  }
  std::ifstream file(configHome + "/user-dirs.dirs");
  std::string line;
  std::string found;
  while (std::getline(file, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(kKey)) continue;
    rest.remove_prefix(kKey.size());
    if (rest.size() < 2 || rest.front() != '"') continue;
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view path = rest.substr(1, close - 1);
    if (path.starts_with("$HOME")) {
      if (home.empty()) continue;
      found = home + std::string(path.substr(5));
    } else if (path.starts_with("/")) {
      found = std::string(path);
    }
  }
  return found;
}

std::string PersonalFolder() {
  std::string overridden = Environment("ZARNO_DOCUMENTS_DIR");
  if (!overridden.empty()) return overridden;
  const std::string home = HomeFolder();
  std::string xdg = XdgDocumentsFolder(home);
  if (!xdg.empty()) return xdg;
  return home.empty() ? std::string() : home + "/Documents";
}

std::string CommonDocumentsFolder() {
  std::string overridden = Environment("ZARNO_COMMON_DOCUMENTS_DIR");
  return overridden.empty() ? std::string(kDefaultCommonDocuments) : overridden;
}

}  // namespace

std::string SpecialFolderPath(int folderId, bool create) {
  std::string path;
  switch (folderId) {
    case kFolderPersonal:
      path = PersonalFolder();
      break;
    case kFolderCommonDocuments:
      path = CommonDocumentsFolder();
      break;
    default:
      return {};
  }
  if (path.empty()) return {};
  path = WithoutTrailingSlash(std::move(path));
  if (create) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!std::filesystem::is_directory(path, error)) return {};
  }
  return path;
}

}  // namespace zarno::platform
