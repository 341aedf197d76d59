// Where the tool's settings live on this system, and the command that gives a settings file the
// access the settings rule asks for.
//
// Linux: $XDG_CONFIG_HOME/zarno-onboarding (else ~/.config/zarno-onboarding), then
// /etc/zarno-onboarding. Windows: %APPDATA%\zarno-onboarding, then
// %ProgramData%\zarno-onboarding (whose access list the installer protects).
#pragma once

#include <string>

#include "platform/FileAccess.h"

namespace tvx::platform {

struct SettingsFolders {
  std::string user;    // "" when it cannot be determined
  std::string system;  // the machine-wide one
};
SettingsFolders ToolSettingsFolders();

// The folder the records of the runs go to: $XDG_STATE_HOME/zarno-onboarding/runs (else
// ~/.local/state/zarno-onboarding/runs); on Windows %LOCALAPPDATA%\zarno-onboarding\runs. ""
// when it cannot be determined.
std::string ToolRecordsFolder();

// Whether `path` lies in the machine-wide settings folder, whose file the operators' group may
// read.
bool IsMachineWideSettingsFile(const std::string& path);

// What the message tells the operator to run so that only the owner (in the machine-wide folder
// also a group of readers) can read `path` and nobody else can change it; machineWide tells
// whether the opened file lies in the machine-wide folder.
std::string SettingsAccessFix(const std::string& path, bool machineWide);

// What the message tells the operator to do about a settings file at `path` that someone else
// could swap (`exposure`: the file's owner or its folder).
std::string SettingsSwapFix(const std::string& path, const SwapExposure& exposure);

// What the message tells the operator to do about a folder of the demo's that others may change.
std::string PrivateFolderFix(const std::string& folder);

}  // namespace tvx::platform
