#include "platform/LocalTime.h"

namespace zarno::platform {

std::optional<std::tm> LocalTime(std::time_t seconds) {
  std::tm localTime{};
  if (localtime_r(&seconds, &localTime) == nullptr) return std::nullopt;
  return localTime;
}

}  // namespace zarno::platform
