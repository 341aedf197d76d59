#include "config/SettingsFolders.h"

#include "platform/Environment.h"

namespace zarno::config {
namespace {

constexpr const char* kSystemSettingsFolder = "/etc/zarno-onboarding";

// The tool's folder below the user's base folder that `variable` names (XDG_CONFIG_HOME, ...),
// else below $HOME/`belowHome`; "" when neither is set.
std::string UserFolder(const char* variable, const char* belowHome, const char* tail) {
  std::string base = platform::EnvironmentValue(variable).value_or("");
  if (base.empty()) {
    const std::string home = platform::EnvironmentValue("HOME").value_or("");
    if (!home.empty()) base = home + belowHome;
  }
  return base.empty() ? std::string() : base + tail;
}

}  // namespace

SettingsFolders FindSettingsFolders() {
  return {UserFolder("XDG_CONFIG_HOME", "/.config", "/zarno-onboarding"), kSystemSettingsFolder};
}

std::string ToolRecordsFolder() {
  return UserFolder("XDG_STATE_HOME", "/.local/state", "/zarno-onboarding/runs");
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
