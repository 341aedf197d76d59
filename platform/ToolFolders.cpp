#include "platform/ToolFolders.h"

#include "platform/Environment.h"

namespace tvx::platform {
namespace {

constexpr const char* kSystemSettingsFolder = "/etc/zarno-onboarding";

}  // namespace

SettingsFolders ToolSettingsFolders() {
  SettingsFolders folders;
  std::string configHome = EnvironmentValue("XDG_CONFIG_HOME").value_or("");
  if (configHome.empty()) {
    const std::string home = EnvironmentValue("HOME").value_or("");
    if (!home.empty()) configHome = home + "/.config";
  }
  if (!configHome.empty()) folders.user = configHome + "/zarno-onboarding";
  folders.system = kSystemSettingsFolder;
  return folders;
}

bool IsMachineWideSettingsFile(const std::string& path) {
  return path.starts_with("/etc/");
}

std::string SettingsAccessFix(const std::string& path, bool machineWide) {
  return machineWide ? "run \"chmod 600 " + path + "\" (or \"chmod 640 " + path +
                           "\" with a group that may read it)"
                     : "run \"chmod 600 " + path + "\"";
}

}  // namespace tvx::platform
