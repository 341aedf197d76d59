// The calendar time of a moment in the local time zone.
#pragma once

#include <ctime>
#include <optional>

namespace zarno::platform {

// The broken-down local time of `seconds` (thread-safe); none when the system cannot convert it.
std::optional<std::tm> LocalTime(std::time_t seconds);

}  // namespace zarno::platform
