#include "platform/Environment.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace zarno::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

void UnsetEnvironmentValue(const char* name) {
  ::unsetenv(name);
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  return environment;
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> environment = CurrentEnvironment();
  const std::string prefix = name + "=";
  std::erase_if(environment,
                [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
  environment.push_back(prefix + value);
  return environment;
}

std::vector<std::string> WithoutSecretVariables(std::vector<std::string> environment) {
  for (const char* name : kSecretVariables) {
    const std::string prefix = std::string(name) + "=";
    std::erase_if(environment,
                  [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
  }
  return environment;
}

bool DesktopAvailable() {
  return !EnvironmentValue("DISPLAY").value_or("").empty() ||
         !EnvironmentValue("WAYLAND_DISPLAY").value_or("").empty();
}

}  // namespace zarno::platform
