#include "onboarding/LocalDateTime.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "platform/LocalTime.h"

namespace zarno::onboarding {

std::string FormatLocalDateTime(const std::tm& localTime) {
  // Long enough for any locale's date and time; strftime gives 0 only when it does not fit.
  std::array<char, 256> buffer{};
  // The locale's own short date is what the log shows, two-digit year or not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%x %X", &localTime);
#pragma GCC diagnostic pop
  if (length == 0) throw std::runtime_error("The date and time do not fit their buffer.");
  return std::string(buffer.data(), length);
}

std::string LocalDateTimeText(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  const std::optional<std::tm> localTime = platform::LocalTime(seconds);
  if (!localTime) throw std::runtime_error("The local time cannot be determined.");
  return FormatLocalDateTime(*localTime);
}

std::string CurrentLocalDateTimeText() {
  return LocalDateTimeText(std::chrono::system_clock::now());
}

}  // namespace zarno::onboarding
