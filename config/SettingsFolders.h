// The tool's settings folders on the system built for (posix/ or windows/, chosen by the build),
// and the commands that give a settings file the access the settings rule asks for.
//
// Linux: $XDG_CONFIG_HOME/zarno-onboarding (else ~/.config/zarno-onboarding), then
// /etc/zarno-onboarding. Windows: %APPDATA%\zarno-onboarding, then
// %ProgramData%\zarno-onboarding (whose access list the installer protects).
#pragma once

#include <string>

#include "platform/FileAccess.h"

namespace zarno::config {

struct SettingsFolders {
  std::string user;    // "" when it cannot be determined
  std::string system;  // the machine-wide one
};
SettingsFolders FindSettingsFolders();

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
std::string SettingsSwapFix(const std::string& path, const platform::SwapExposure& exposure);

// What the message tells the operator to do about a folder of the demo's that others may change.
std::string PrivateFolderFix(const std::string& folder);

// The folder the demo sets itself up in when none is named. Linux: $XDG_DATA_HOME/zarno-onboarding/
// demo (an absolute one), else ~/.local/share/zarno-onboarding/demo. Windows:
// %LOCALAPPDATA%\zarno-onboarding\demo.
struct DemoFolderDefault {
  std::string path;         // "" when the variable it rests on is not set
  std::string restsOn;      // that variable: "HOME", "LOCALAPPDATA"
  std::string shownInHelp;  // how --help names the default on this system
};
DemoFolderDefault DefaultDemoFolder();

}  // namespace zarno::config
