#include "config/SettingsFolders.h"

#include "platform/Environment.h"

namespace zarno::config {
namespace {

constexpr const char* kSystemSettingsFolder = "/etc/zarno-onboarding";

}  // namespace

SettingsFolders FindSettingsFolders() {
  SettingsFolders folders;
  std::string configHome = platform::EnvironmentValue("XDG_CONFIG_HOME").value_or("");
  if (configHome.empty()) {
    const std::string home = platform::EnvironmentValue("HOME").value_or("");
    if (!home.empty()) configHome = home + "/.config";
  }
  if (!configHome.empty()) folders.user = configHome + "/zarno-onboarding";
  folders.system = kSystemSettingsFolder;
  return folders;
}

std::string ToolRecordsFolder() {
  std::string stateHome = platform::EnvironmentValue("XDG_STATE_HOME").value_or("");
  if (stateHome.empty()) {
    const std::string home = platform::EnvironmentValue("HOME").value_or("");
    if (!home.empty()) stateHome = home + "/.local/state";
  }
  return stateHome.empty() ? std::string() : stateHome + "/zarno-onboarding/runs";
}

bool IsMachineWideSettingsFile(const std::string& path) {
  return path.starts_with("/etc/");
}

std::string SettingsAccessFix(const std::string& path, bool machineWide) {
  return machineWide ? "run \"chmod 600 " + path + "\" (or \"chmod 640 " + path +
                           "\" with a group that may read it)"
                     : "run \"chmod 600 " + path + "\"";
}

std::string SettingsSwapFix(const std::string& path, const platform::SwapExposure& exposure) {
  switch (exposure.kind) {
    case platform::SwapExposure::Kind::FileOwner:
      return "run \"sudo chown $(id -un) " + path + "\" or use a copy of your own";
    case platform::SwapExposure::Kind::FolderChangeable:
      return "run \"chmod go-w " + exposure.folder + "\" or move the file to a folder of your own";
    case platform::SwapExposure::Kind::FolderOwner:
    case platform::SwapExposure::Kind::None:
      break;
  }
  return "move the file to a folder of your own";
}

std::string PrivateFolderFix(const std::string& folder) {
  return "run \"chmod 700 " + folder + "\"";
}

DemoFolderDefault DefaultDemoFolder() {
  DemoFolderDefault folder{"", "HOME",
                           "$XDG_DATA_HOME/zarno-onboarding/demo, else\n"
                           "      ~/.local/share/zarno-onboarding/demo"};
  const std::string dataHome = platform::EnvironmentValue("XDG_DATA_HOME").value_or("");
  if (dataHome.starts_with('/')) {
    folder.path = dataHome + "/zarno-onboarding/demo";
    return folder;
  }
  const std::string home = platform::EnvironmentValue("HOME").value_or("");
  if (!home.empty()) folder.path = home + "/.local/share/zarno-onboarding/demo";
  return folder;
}

}  // namespace zarno::config
