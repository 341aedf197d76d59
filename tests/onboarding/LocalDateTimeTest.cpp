#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "onboarding/LocalDateTime.h"

namespace zarno::onboarding {
namespace {

TEST(LocalDateTime, short_date_blank_long_time_of_the_locale) {
  const std::string previous = std::setlocale(LC_TIME, nullptr);
  ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 11;
  moment.tm_mday = 21;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  moment.tm_sec = 7;
  EXPECT_EQ(FormatLocalDateTime(moment), "12/21/26 09:05:07");
  std::setlocale(LC_TIME, previous.c_str());
}

TEST(LocalDateTime, current_moment_has_the_same_shape) {
  const std::string previous = std::setlocale(LC_TIME, nullptr);
  ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
  EXPECT_EQ(CurrentLocalDateTimeText().size(), std::string("12/21/26 09:05:07").size());
  std::setlocale(LC_TIME, previous.c_str());
}

}  // namespace
}  // namespace zarno::onboarding
