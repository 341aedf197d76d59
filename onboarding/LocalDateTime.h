// The date and time of the "Datum: " line: the locale's short date, a blank, the locale's long
// time (strftime "%x %X" under the LC_TIME the program set with setlocale).
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace zarno::onboarding {

// Formats a broken-down local time.
std::string FormatLocalDateTime(const std::tm& localTime);

// The given moment in the local time zone.
std::string LocalDateTimeText(std::chrono::system_clock::time_point moment);

// The current moment; the clock the tool hands to RunLogPage.
std::string CurrentLocalDateTimeText();

}  // namespace zarno::onboarding
