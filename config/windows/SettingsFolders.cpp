#include "config/SettingsFolders.h"

#include <algorithm>
#include <cctype>

#include "platform/Environment.h"

namespace zarno::config {
namespace {

std::string InFolderOf(const char* variable) {
  const std::string folder = platform::EnvironmentValue(variable).value_or("");
  return folder.empty() ? std::string() : folder + "\\zarno-onboarding";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The access list that leaves a file or folder to the user, the Administrators and SYSTEM.
std::string OwnerOnlyGrant(const std::string& path) {
  return "icacls \"" + path +
         "\" /inheritance:r /grant:r \"%USERNAME%:F\" \"*S-1-5-32-544:F\" \"*S-1-5-18:F\"";
}

}  // namespace

SettingsFolders FindSettingsFolders() {
  return {InFolderOf("APPDATA"), InFolderOf("ProgramData")};
}

std::string ToolRecordsFolder() {
  const std::string folder = InFolderOf("LOCALAPPDATA");
  return folder.empty() ? folder : folder + "\\runs";
}

bool IsMachineWideSettingsFile(const std::string& path) {
  const std::string system = FindSettingsFolders().system;
  return !system.empty() && Lower(path).starts_with(Lower(system) + "\\");
}

// Administrators (S-1-5-32-544) and SYSTEM (S-1-5-18) keep full access, as Windows gives them
// anyway; the inherited entries (Users may read, from %ProgramData%) go.
std::string SettingsAccessFix(const std::string& path, bool machineWide) {
  const std::string ownerOnly = OwnerOnlyGrant(path);
  return machineWide ? "run " + ownerOnly +
                           " (with \"/grant:r GROUP:R\" added for a group that may read it)"
                     : "run " + ownerOnly;
}

std::string SettingsSwapFix(const std::string& path, const platform::SwapExposure& exposure) {
  switch (exposure.kind) {
    case platform::SwapExposure::Kind::FileOwner:
      return "run icacls \"" + path + "\" /setowner \"%USERNAME%\" or use a copy of your own";
    case platform::SwapExposure::Kind::FolderOwner:
      return "run icacls \"" + exposure.folder +
             "\" /setowner \"%USERNAME%\" or move the file to a folder of your own";
    case platform::SwapExposure::Kind::FolderChangeable:
    case platform::SwapExposure::Kind::None:
      break;
  }
  return "run " + OwnerOnlyGrant(exposure.folder) + " or move the file to a folder of your own";
}

std::string PrivateFolderFix(const std::string& folder) {
  return "run " + OwnerOnlyGrant(folder);
}

DemoFolderDefault DefaultDemoFolder() {
  const std::string local = InFolderOf("LOCALAPPDATA");
  return {local.empty() ? std::string() : local + "\\demo", "LOCALAPPDATA",
          "%LOCALAPPDATA%\\zarno-onboarding\\demo"};
}

}  // namespace zarno::config
