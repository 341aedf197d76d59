#include "config/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "config/LoopbackAddress.h"
#include "config/SettingsFolders.h"
#include "platform/FileAccess.h"
#include "platform/PathText.h"
#include "platform/PrivateFiles.h"

namespace zarno::config {
namespace {

// A settings file is a few lines; anything much larger is not one.
constexpr std::size_t kMaxSettingsFileSize = 1 << 20;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return base::UpperCase(a) == base::UpperCase(b);
}

std::string Environment(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::string(text) : std::string();
}

std::string Location(const std::string& fileName, std::size_t line) {
  return "Settings file " + fileName + ", line " + std::to_string(line) + ": ";
}

// The [Onboarding] keys, matched without regard to case: a text, or a whole number from
// `minimum` to `maximum` (an empty value gives `fallback`).
struct OnboardingKey {
  const char* name;
  std::string Settings::*member = nullptr;
  int Settings::*number = nullptr;
  int minimum = 0;
  int maximum = 0;
  int fallback = 0;
  const char* unit = "";
};
constexpr OnboardingKey kOnboardingKeys[] = {
    {"OnboardingServiceURL", &Settings::OnboardingServiceURL},
    {"ServiceAPIKey", &Settings::ServiceAPIKey},
    {"InternalLogonPassword", &Settings::InternalLogonPassword},
    {"DefaultLogonPassword", &Settings::DefaultLogonPassword},
    {"ServiceCAFile", &Settings::ServiceCAFile},
    {"ServiceNamespace", &Settings::ServiceNamespace},
    {"ServiceTimeout", nullptr, &Settings::ServiceTimeout, 1, kMaxServiceTimeoutSeconds,
     kDefaultServiceTimeoutSeconds, "seconds"},
    {"RecordsFolder", &Settings::RecordsFolder},
    {"RecordsKeep", nullptr, &Settings::RecordsKeep, 0, kMaxRecordsKeepDays,
     kDefaultRecordsKeepDays, "days"},
};

// A whole number from minimum to maximum, digits only.
std::optional<int> ReadNumber(std::string_view text, int minimum, int maximum) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

std::string KnownKeys() {
  std::string names;
  for (const OnboardingKey& key : kOnboardingKeys)
    names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}

// Whether a [Databases] target names an embedded database file: the prefix and a file name.
bool NamesEmbeddedFile(std::string_view target) {
  return target.size() > kEmbeddedDatabasePrefix.size() &&
         EqualsIgnoringCase(target.substr(0, kEmbeddedDatabasePrefix.size()),
                            kEmbeddedDatabasePrefix);
}

// A value: a double-quoted text (for values that hold blanks followed by ";" or "#"), or the
// text up to a ";" or "#" that follows a blank (a comment).
std::optional<std::string> ReadValue(std::string_view text) {
  text = base::TrimSpaceAndTab(text);
  if (text.starts_with('"')) {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = base::TrimSpaceAndTab(text.substr(close + 1));
    if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
    return std::string(text.substr(1, close - 1));
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
      text = text.substr(0, i);
      break;
    }
  }
  return std::string(base::TrimSpaceAndTab(text));
}

class Parser {
 public:
  explicit Parser(const std::string& fileName) : fileName_(fileName) {}

  Settings Run(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t lineNumber = 0;
    while (!text.empty()) {
      const auto end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      Line(base::TrimSpaceAndTab(line), ++lineNumber);
    }
    settings_.SourceFile = fileName_;
    return std::move(settings_);
  }

 private:
  enum class Section { None, Onboarding, Databases, Web, Other };

  [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
    // Never quote the line: it may hold a secret.
    throw SettingsError(Location(fileName_, line) + what);
  }

  void Line(std::string_view line, std::size_t number) {
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    if (line.front() == '[') {
      const auto close = line.find(']');
      if (close == std::string_view::npos) Fail(number, "a section name must end with \"]\"");
      const std::string_view rest = base::TrimSpaceAndTab(line.substr(close + 1));
      if (!rest.empty() && rest.front() != ';' && rest.front() != '#')
        Fail(number, "unexpected text after the section name");
      const std::string_view name = base::TrimSpaceAndTab(line.substr(1, close - 1));
      section_ = EqualsIgnoringCase(name, "Onboarding")  ? Section::Onboarding
                 : EqualsIgnoringCase(name, "Databases") ? Section::Databases
                 : EqualsIgnoringCase(name, "Web")       ? Section::Web
                                                         : Section::Other;
      return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      Fail(number, "expected \"key=value\", a [section] or a comment");
    const std::string key(base::TrimSpaceAndTab(line.substr(0, equals)));
    if (key.empty()) Fail(number, "a key name is missing before \"=\"");
    const auto text = ReadValue(line.substr(equals + 1));
    if (!text) Fail(number, "a quoted value must end with a quote and nothing after it");
    switch (section_) {
      case Section::None:
        Fail(number, "a key stands before the first [section]");
      case Section::Onboarding:
        OnboardingValue(key, *text, number);
        break;
      case Section::Databases:
        DatabaseValue(key, *text, number);
        break;
      case Section::Web:
        settings_.Web.emplace_back(key, *text);
        break;
      case Section::Other:
        break;  // sections of other tools are left alone
    }
  }

  void OnboardingValue(const std::string& key, const std::string& text, std::size_t number) {
    const auto* entry =
        std::find_if(std::begin(kOnboardingKeys), std::end(kOnboardingKeys),
                     [&](const OnboardingKey& k) { return EqualsIgnoringCase(k.name, key); });
    if (entry == std::end(kOnboardingKeys))
      // The key is not quoted: a line that lacks its "=" may hold a secret before the next one.
      Fail(number, "unknown key in [Onboarding] (known keys: " + KnownKeys() + ")");
    if (!seen_.insert(entry->name).second)
      Fail(number, "\"" + std::string(entry->name) + "\" is given twice");
    if (entry->member == &Settings::OnboardingServiceURL && !text.empty() &&
        !IsAllowedServiceURL(text))
      Fail(number,
           "OnboardingServiceURL must be an https:// address (plain http:// only on a loopback "
           "address)");
    if (entry->member == &Settings::ServiceNamespace && text.empty())
      Fail(number, "ServiceNamespace must not be empty");
    if (entry->member == &Settings::RecordsFolder && !text.empty() &&
        !EqualsIgnoringCase(text, kRecordsFolderOff) && !std::filesystem::path(text).is_absolute())
      Fail(number, "RecordsFolder must be an absolute path or \"off\"");
    if (entry->number != nullptr) {
      const std::optional<int> value = text.empty()
                                           ? std::optional<int>(entry->fallback)
                                           : ReadNumber(text, entry->minimum, entry->maximum);
      if (!value)
        Fail(number, std::string(entry->name) + " must be a whole number of " + entry->unit +
                         " from " + std::to_string(entry->minimum) + " to " +
                         std::to_string(entry->maximum));
      settings_.*(entry->number) = *value;
      return;
    }
    settings_.*(entry->member) = text;
  }

  void DatabaseValue(const std::string& alias, const std::string& target, std::size_t number) {
    for (const auto& [known, unused] : settings_.Databases)
      if (EqualsIgnoringCase(known, alias))
        Fail(number, "the database alias \"" + alias + "\" is given twice");
    if (!NamesEmbeddedFile(target))
      Fail(number, "the database alias \"" + alias + "\" must name a file as \"" +
                       std::string(kEmbeddedDatabasePrefix) + "/path\"");
    settings_.Databases.emplace_back(alias, target);
  }

  const std::string& fileName_;
  Section section_ = Section::None;
  std::set<std::string> seen_;
  Settings settings_;
};

bool HoldsSecret(const Settings& settings) {
  return !settings.ServiceAPIKey.empty() || !settings.InternalLogonPassword.empty() ||
         !settings.DefaultLogonPassword.empty();
}

// Whoever could put another file in the settings file's place chooses the service, the CA
// file and the databases: the file must belong to the user (or root, or on Windows the
// system's own accounts), and no folder on its path may let someone else swap it.
void CheckNobodyElseCanSwap(const std::string& path, const platform::SwapExposure& swap) {
  using Kind = platform::SwapExposure::Kind;
  const std::string fix = SettingsSwapFix(path, swap);
  switch (swap.kind) {
    case Kind::None:
      return;
    case Kind::FileOwner:
      throw SettingsError("Settings file " + path + " belongs to another user; " + fix);
    case Kind::FolderOwner:
      throw SettingsError("Settings file " + path + " lies in the folder " + swap.folder +
                          ", which belongs to another user; " + fix);
    case Kind::FolderChangeable:
      throw SettingsError("Settings file " + path + " lies in the folder " + swap.folder +
                          ", which other users can change; " + fix);
  }
}

// A file holding a secret must not be readable by others (nor by the group, except for a
// machine-wide file under /etc, whose group may be the operators'); nobody but the owner may
// change any settings file, since it names the service and the databases. Whether the file lies
// under /etc is judged on the path of the opened file, never on the text given ("/etc/../tmp").
void CheckPermissions(const std::string& path, const platform::RegularFileContent& file,
                      const Settings& settings) {
  const platform::FileAccessRights& rights = file.rights;
  const bool machineWide = IsMachineWideSettingsFile(file.resolvedPath);
  const std::string fix = SettingsAccessFix(path, machineWide);
  if (rights.groupMayChange || rights.othersMayChange)
    throw SettingsError("Settings file " + path + " can be changed by other users; " + fix);
  const bool readByOthers =
      machineWide ? rights.othersMayRead : rights.groupMayRead || rights.othersMayRead;
  if (HoldsSecret(settings) && readByOthers)
    throw SettingsError("Settings file " + path +
                        " holds a secret and can be read by other users; " + fix);
  CheckNobodyElseCanSwap(path, file.swap);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A value as ReadValue reads it back: quoted where a ";" or "#" could start a comment, where
// blanks at either end would be trimmed, or where it starts with a quote itself.
std::string ValueText(std::string_view name, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    throw SettingsError("the setting " + std::string(name) + " cannot hold a line break");
  const bool needsQuotes =
      value.find_first_of(";#") != std::string::npos ||
      (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"'));
  if (!needsQuotes) return value;
  if (value.find('"') != std::string::npos)
    throw SettingsError("the setting " + std::string(name) + " cannot hold this value");
  return '"' + value + '"';
}

// An alias is written as the reader takes a key: the text before the first "=", trimmed, on a
// line that is no comment and no section.
const std::string& AliasText(const std::string& alias) {
  if (alias.empty() || alias.find_first_of("=\r\n") != std::string::npos ||
      IsBlank(alias.front()) || IsBlank(alias.back()) || alias.front() == ';' ||
      alias.front() == '#' || alias.front() == '[')
    throw SettingsError("the database alias \"" + alias +
                        "\" cannot be written to a settings file");
  return alias;
}

}  // namespace

std::string EmbeddedDatabaseTarget(std::string_view file) {
  return std::string(kEmbeddedDatabasePrefix) + std::string(file);
}

std::string FormatSettings(const Settings& settings, std::string_view comment) {
  std::string text;
  while (!comment.empty()) {
    const auto end = comment.find('\n');
    text += "; " + std::string(comment.substr(0, end)) + "\n";
    comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 1);
  }
  text += "[Onboarding]\n";
  for (const OnboardingKey& key : kOnboardingKeys) {
    const std::string value = key.number != nullptr ? std::to_string(settings.*(key.number))
                                                    : ValueText(key.name, settings.*(key.member));
    text += std::string(key.name) + "=" + value + "\n";
  }
  text += "[Databases]\n";
  for (const auto& [alias, target] : settings.Databases)
    text += AliasText(alias) + "=" + ValueText(alias, target) + "\n";
  return text;
}

void SaveSettingsFile(const std::string& path, const Settings& settings, std::string_view comment) {
  platform::ReplacePrivateFile(path, FormatSettings(settings, comment));
}

std::optional<std::string> Settings::EmbeddedDatabaseFile(std::string_view alias) const {
  for (const auto& [name, target] : Databases) {
    if (!EqualsIgnoringCase(name, alias)) continue;
    if (NamesEmbeddedFile(target)) return target.substr(kEmbeddedDatabasePrefix.size());
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> Settings::EmbeddedAliases() const {
  std::vector<std::string> aliases;
  for (const auto& [name, target] : Databases) aliases.push_back(name);
  return aliases;
}

SettingsSearchPaths DefaultSettingsSearchPaths() {
  SettingsSearchPaths paths;
  paths.explicitFile = Environment("ZARNO_ONBOARDING_SETTINGS");
  const SettingsFolders folders = FindSettingsFolders();
  paths.userFolder = folders.user;
  paths.systemFolder = folders.system;
  return paths;
}

std::string FindSettingsFile() {
  return FindSettingsFile(DefaultSettingsSearchPaths());
}

std::string FindSettingsFile(const SettingsSearchPaths& paths) {
  if (!paths.explicitFile.empty()) return paths.explicitFile;
  for (const std::string& folder : {paths.userFolder, paths.systemFolder}) {
    if (folder.empty()) continue;
    // In the system's own separators: the path is shown, in doctor and in the icacls fix line.
    const std::string path =
        platform::PathText((platform::PathFromText(folder) / kSettingsFileName).make_preferred());
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
  }
  return {};
}

Settings LoadSettings() {
  const std::string path = FindSettingsFile();
  return path.empty() ? Settings{} : LoadSettingsFile(path);
}

Settings LoadSettingsFile(const std::string& path) {
  using Outcome = platform::RegularFileContent::Outcome;
  // The permissions and the text come from the same open file.
  const platform::RegularFileContent file = platform::ReadRegularFile(path, kMaxSettingsFileSize);
  switch (file.outcome) {
    case Outcome::Read:
      break;
    case Outcome::CannotOpen:
    case Outcome::CannotRead:
      throw SettingsError("Settings file " + path + " cannot be read: " + file.systemText);
    case Outcome::NotRegularFile:
      throw SettingsError("Settings file " + path + " is not a regular file");
    case Outcome::TooLarge:
      throw SettingsError("Settings file " + path + " is too large for a settings file");
  }
  Settings settings = ParseSettings(file.text, path);
  CheckPermissions(path, file, settings);
  return settings;
}

Settings ParseSettings(std::string_view text, const std::string& fileName) {
  return Parser(fileName).Run(text);
}

bool IsAllowedServiceURL(std::string_view url) {
  const std::string lower = base::LowerCase(url);
  if (lower.starts_with("https://")) return lower.size() > 8;
  return lower.starts_with("http://") && IsLoopbackUrl(lower);
}

}  // namespace zarno::config
