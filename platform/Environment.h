// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace tvx::platform {

// The value of an environment variable; none when it is not set (set and empty is "").
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace tvx::platform
