// TVXConst: the start options of the command line and the product's configuration folders.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::config {

// Splits a raw command line (as a Windows process receives it) into parameters: characters
// with code 32 or below separate parameters; a double quote opens a stretch up to the next
// double quote (or the end) that may hold blanks; the quotes are dropped; a pair of double
// quotes at the start of a parameter is skipped. There is no escape character. The first
// element is the program name.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Waits the given time; replaced in tests to observe the waits of "/DELAY:".
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void SleepFor(std::chrono::milliseconds duration);

// What the start options left behind.
struct StartOptions {
  bool html5 = false;                // "/HTML5" was given
  std::vector<std::string> command;  // "/COMMAND:..." and every parameter after it
};

// Evaluates the parameters (program name excluded) from first to last: "/DELAY:" waits through
// sleep, "/DEFAULTDIR:" changes the current directory (a warning box when it cannot),
// "/HTML5" is remembered, "/COMMAND:" ends the evaluation; the other known options are
// accepted without effect and everything else is ignored.
StartOptions EvaluateParameters(const std::vector<std::string>& parameters, const Sleeper& sleep);

// The two configuration folders, each with a trailing "/"; "" when its Documents folder could
// not be determined.
struct ConfigurationFolders {
  std::string system;  // below the machine-wide documents folder (id 46), holds STARTUP.INI
  std::string user;    // below the user's Documents folder (id 5), holds TVXLocal.INI
};
inline constexpr const char* kConfigurationSubfolder = "/TVX-Software/ZARNO/TVXINI/";

// Looks the machine-wide documents folder up (creating it); unless html5, creates the system
// and the user configuration folders with their parents. Failures to create are ignored; a
// folder whose Documents lookup gave "" is skipped rather than made below the root.
ConfigurationFolders PrepareConfigurationFolders(bool html5);

// The option keys and flags that are accepted without effect.
bool IsAcceptedOption(std::string_view parameter);

// --- The module's process-wide form, as the start table calls it ---

// The process's parameters (argv[1..]); set by main before the start table runs.
void SetProcessParameters(int argc, const char* const* argv);
void SetProcessParameters(std::vector<std::string> parameters);
const std::vector<std::string>& ProcessParameters();

// The sleeper ParseCommandLineParameters uses (SleepFor unless replaced); returns the previous.
Sleeper SetSleeper(Sleeper sleeper);

// Evaluates ProcessParameters() and remembers the "/HTML5" flag.
void ParseCommandLineParameters();
// Prepares the configuration folders, honouring the remembered "/HTML5".
void InitTVXConst();
// The stop step: releases the remembered values.
void ReleaseTVXConst();

bool HTML5Given();
const ConfigurationFolders& ConfigFolders();

}  // namespace zarno::config
