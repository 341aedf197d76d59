// The tool's settings file (ZARNOOnboaringTool.ini).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarno::config {

// ServiceTimeout: the longest a whole service call may take, in seconds.
inline constexpr int kDefaultServiceTimeoutSeconds = 120;
inline constexpr int kMaxServiceTimeoutSeconds = 86400;
// RecordsKeep: how many days a run's record is kept; 0 keeps every record.
inline constexpr int kDefaultRecordsKeepDays = 365;
inline constexpr int kMaxRecordsKeepDays = 36500;
// RecordsFolder=off: no run leaves a record.
inline constexpr std::string_view kRecordsFolderOff = "off";

struct Settings {
  std::string OnboardingServiceURL;
  std::string ServiceAPIKey;
  std::string InternalLogonPassword;
  std::string DefaultLogonPassword;
  std::string ServiceCAFile;  // empty: the system's trust store
  std::string ServiceNamespace = "http://tempuri.org/";
  // Seconds one service call may take from connecting to the last byte of the answer
  // (1 to kMaxServiceTimeoutSeconds); empty in the file: the default.
  int ServiceTimeout = kDefaultServiceTimeoutSeconds;
  // The folder of the runs' records; empty: the tool's own (platform/ToolFolders.h); "off": none.
  std::string RecordsFolder;
  // Days a record is kept before a run removes it (0 to kMaxRecordsKeepDays; 0 keeps all).
  int RecordsKeep = kDefaultRecordsKeepDays;
  // [Databases]: alias -> target as written ("sqlite:/path/tenant.db"), in file order.
  std::vector<std::pair<std::string, std::string>> Databases;
  // [Web], the browser gateway's keys as written (key, value), in file order; `zarno-onboard
  // web` checks them.
  std::vector<std::pair<std::string, std::string>> Web;
  // The file these settings were read from; empty when no file was found.
  std::string SourceFile;

  // The embedded database file an alias names (alias matched without regard to case), or none
  // when the alias goes to Oracle.
  std::optional<std::string> EmbeddedDatabaseFile(std::string_view alias) const;
  // The aliases of [Databases].
  std::vector<std::string> EmbeddedAliases() const;
};

// A settings file that cannot be used: unreadable, malformed (message names the line) or
// readable by others while holding a secret (message names the file and the fix).
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kSettingsFileName = "ZARNOOnboaringTool.ini";
// A [Databases] target that names an embedded database file starts with this, matched
// without regard to case.
inline constexpr std::string_view kEmbeddedDatabasePrefix = "sqlite:";

// The [Databases] target of an embedded database file ("sqlite:/path/tenant.db").
std::string EmbeddedDatabaseTarget(std::string_view file);

inline constexpr const char* kSystemSettingsFolder = "/etc/zarno-onboarding";

// The places FindSettingsFile looks, in order.
struct SettingsSearchPaths {
  std::string explicitFile;  // $ZARNO_ONBOARDING_SETTINGS; used as given, even when missing
  std::string userFolder;    // $XDG_CONFIG_HOME/zarno-onboarding, else ~/.config/zarno-onboarding
  std::string systemFolder = kSystemSettingsFolder;
};
SettingsSearchPaths DefaultSettingsSearchPaths();

// The settings file in search order: $ZARNO_ONBOARDING_SETTINGS, then
// $XDG_CONFIG_HOME/zarno-onboarding/ (else ~/.config/zarno-onboarding/), then
// /etc/zarno-onboarding/ (on Windows %APPDATA%\zarno-onboarding\, then
// %ProgramData%\zarno-onboarding\: config/SettingsFolders.h). Empty when none exists. A file named
// by the variable is returned even when it does not exist, so that loading it reports the mistake.
std::string FindSettingsFile();
std::string FindSettingsFile(const SettingsSearchPaths& paths);

// Reads the file FindSettingsFile names; defaults when there is none. Throws SettingsError.
Settings LoadSettings();
Settings LoadSettingsFile(const std::string& path);

// The text of a settings file; fileName only names the file in error messages. Checks
// everything except the file's permissions. Throws SettingsError.
Settings ParseSettings(std::string_view text, const std::string& fileName);

// The text of a settings file that reads back as `settings`: the [Onboarding] keys in the
// reader's order, then [Databases]. Each line of `comment` stands first, after a "; ". Values
// are quoted where the reader would otherwise take a comment or trim blanks. Throws
// SettingsError for a value or an alias the file cannot hold (a line break; a double quote in
// a value that needs quotes; an alias with "=", with blanks at either end or starting like a
// comment or a section).
std::string FormatSettings(const Settings& settings, std::string_view comment = {});

// Writes FormatSettings(settings, comment) to `path` for its owner alone, replacing the file
// whole (a reader sees the old file or the new one). Throws SettingsError, or
// std::runtime_error naming the file when it cannot be written.
void SaveSettingsFile(const std::string& path, const Settings& settings,
                      std::string_view comment = {});

// Whether a service address may be used: https, or plain http on a loopback address.
bool IsAllowedServiceURL(std::string_view url);

}  // namespace zarno::config
