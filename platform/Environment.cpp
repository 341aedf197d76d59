#include "platform/Environment.h"

#include <cstdlib>

namespace tvx::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tvx::platform
