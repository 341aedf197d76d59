#include "config/TVXConst.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/MessageBox.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace zarno::config {
namespace {

constexpr std::size_t kMaxOptionValueLength = 1024;

constexpr std::string_view kAcceptedKeys[] = {
    "/USERNAME:",    "/BENUTZERID:",       "/PASSWORD:",
    "/PASSWORT:",    "/ZARNOALIAS:",       "/TNSNAME:",
    "/MANDANT:",     "/CENTRALLOGINUSER:", "/CENTRALPASSWORDCLIENT:",
    "/CLIENT:",      "/LANGUAGE:",         "/SAPUSERNAME:",
    "/SAPPASSWORD:", "/SAPALIAS:",         "/PRINTREPORT:",
    "/ORACLEHOME:",  "/DEFAULTPRINTER:",   "/BATCHID:",
    "/ICON:"};
constexpr std::string_view kAcceptedFlags[] = {
    "/ZARNOQRT97",    "/LOGINPASSTHROUGH", "/CRYSTALODBC",  "/TERMINALSERVER", "/NODATABASECHANGE",
    "/MEMORYLEAK",    "/TVXUSERLOGIN",     "/TVXBATCHMODE", "/NOLOGINMASK",    "/TOUCH",
    "/RESETPASSWORD", "/LOGALLSQLERRORS"};

// A parameter as the rules see it: its key (up to and including the first ":", upper case;
// empty without ":"), its value (after the first ":", at most 1024 characters) and its whole
// text in upper case for the flags.
struct Parameter {
  std::string key;
  std::string value;
  std::string flag;
};

Parameter Classify(std::string_view text) {
  Parameter parameter;
  parameter.flag = base::UpperCase(text);
  const auto colon = text.find(':');
  if (colon != std::string_view::npos) {
    parameter.key = base::UpperCase(text.substr(0, colon + 1));
    const std::string_view value = text.substr(colon + 1);
    std::size_t end = 0;
    for (std::size_t count = 0; end < value.size() && count < kMaxOptionValueLength; ++count) {
      do {
        ++end;
      } while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80);
    }
    parameter.value = std::string(value.substr(0, end));
  }
  return parameter;
}

void ChangeDefaultDirectory(const std::string& folder) {
  // Taken as written: the file systems here are case-sensitive, so an upper-cased path would
  // name a different folder.
  if (platform::ChangeCurrentDirectory(folder))
    base::TVXMessageDlg("Cannot find default directory", base::MsgDlgType::mtWarning, base::mbOK,
                        0);
}

void CreateFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

struct ModuleState {
  std::vector<std::string> parameters;
  Sleeper sleeper = SleepFor;
  bool html5 = false;
  ConfigurationFolders folders;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> parameters;
  std::size_t pos = 0;
  const auto isSeparator = [&](std::size_t i) {
    return static_cast<unsigned char>(commandLine[i]) <= 32;
  };
  for (;;) {
    while (pos < commandLine.size() && isSeparator(pos)) ++pos;
    // A pair of quotes at the start of a parameter is skipped (possibly more than once).
    while (commandLine.substr(pos, 2) == "\"\"") pos += 2;
    if (pos >= commandLine.size() || isSeparator(pos)) {
      if (pos >= commandLine.size()) break;
      continue;
    }
    std::string parameter;
    while (pos < commandLine.size() && !isSeparator(pos)) {
      if (commandLine[pos] == '"') {
        ++pos;
        while (pos < commandLine.size() && commandLine[pos] != '"')
          parameter.push_back(commandLine[pos++]);
        if (pos < commandLine.size()) ++pos;
      } else {
        parameter.push_back(commandLine[pos++]);
      }
    }
    // Only a lone quote at the very end gives an empty parameter; it ends the list.
    if (parameter.empty()) break;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

void SleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool IsAcceptedOption(std::string_view text) {
  const Parameter parameter = Classify(text);
  return std::find(std::begin(kAcceptedKeys), std::end(kAcceptedKeys), parameter.key) !=
             std::end(kAcceptedKeys) ||
         std::find(std::begin(kAcceptedFlags), std::end(kAcceptedFlags), parameter.flag) !=
             std::end(kAcceptedFlags);
}

StartOptions EvaluateParameters(const std::vector<std::string>& parameters, const Sleeper& sleep) {
  StartOptions options;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    const Parameter parameter = Classify(*it);
    if (parameter.key == "/DELAY:") {
      const std::int32_t milliseconds = base::value(parameter.value);
      // A negative delay waits nothing rather than forever.
      if (milliseconds > 0) sleep(std::chrono::milliseconds(milliseconds));
    } else if (parameter.flag == "/HTML5") {
      options.html5 = true;
    } else if (parameter.key == "/DEFAULTDIR:") {
      ChangeDefaultDirectory(parameter.value);
    } else if (parameter.key == "/COMMAND:") {
      options.command.assign(it, parameters.end());
      break;
    }
    // Every other parameter, accepted option or not, has no effect.
  }
  return options;
}

ConfigurationFolders PrepareConfigurationFolders(bool html5) {
  ConfigurationFolders folders;
  const std::string common = base::GetSpecialFolderPath(platform::kFolderCommonDocuments, true);
  if (!common.empty()) folders.system = common + kConfigurationSubfolder;
  if (html5) return folders;
  if (!folders.system.empty()) CreateFolder(folders.system);
  const std::string personal = base::GetSpecialFolderPath(platform::kFolderPersonal, true);
  if (!personal.empty()) {
    folders.user = personal + kConfigurationSubfolder;
    CreateFolder(folders.user);
  }
  return folders;
}

void SetProcessParameters(int argc, const char* const* argv) {
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  SetProcessParameters(std::move(parameters));
}

void SetProcessParameters(std::vector<std::string> parameters) {
  State().parameters = std::move(parameters);
}

const std::vector<std::string>& ProcessParameters() {
  return State().parameters;
}

Sleeper SetSleeper(Sleeper sleeper) {
  Sleeper previous = std::move(State().sleeper);
  State().sleeper = sleeper ? std::move(sleeper) : Sleeper(SleepFor);
  return previous;
}

void ParseCommandLineParameters() {
  State().html5 = EvaluateParameters(State().parameters, State().sleeper).html5;
}

void InitTVXConst() {
  State().folders = PrepareConfigurationFolders(State().html5);
}

void ReleaseTVXConst() {
  State().html5 = false;
  State().folders = {};
}

bool HTML5Given() {
  return State().html5;
}

const ConfigurationFolders& ConfigFolders() {
  return State().folders;
}

}  // namespace zarno::config
