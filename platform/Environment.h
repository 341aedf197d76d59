// The process's environment variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarno::platform {

// The value of an environment variable; none when it is not set (set and empty is "").
std::optional<std::string> EnvironmentValue(const char* name);

// Sets an environment variable of this process (and of the children it starts later).
void SetEnvironmentValue(const char* name, const std::string& value);
// Removes an environment variable of this process (and of the children it starts later).
void UnsetEnvironmentValue(const char* name);

// This process's environment, as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();
// This process's environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

// The variables that hand the tool a secret, the database password and the onboarding PIN: the
// one list of them. A child this process starts does not get them (platform/ChildProcess.h).
inline constexpr char kPasswordVariable[] = "ZARNO_PASSWORD";
inline constexpr char kPinVariable[] = "ZARNO_ONBOARDING_PIN";
inline constexpr const char* kSecretVariables[] = {kPasswordVariable, kPinVariable};

// `environment` ("NAME=value" entries) without the secret variables, their names compared as
// this system compares them (on Windows regardless of case).
std::vector<std::string> WithoutSecretVariables(std::vector<std::string> environment);

// Whether this process can open windows for a person to see: on Linux a display named by
// DISPLAY or WAYLAND_DISPLAY; on Windows the process's window station is the visible,
// interactive one (not a service's or a scheduled task's).
bool DesktopAvailable();

}  // namespace zarno::platform
