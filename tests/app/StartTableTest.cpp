#include <gtest/gtest.h>

#include <stdexcept>

#include "app/StartTable.h"

namespace zarno::app {
namespace {

using Log = std::vector<std::string>;

// A row that logs its steps; failStart makes its start step throw after logging.
StartRow LoggingRow(Log& log, const std::string& name, bool withStart = true, bool withStop = true,
                    bool failStart = false, bool failStop = false) {
  StartRow row{name, nullptr, nullptr};
  if (withStart)
    row.start = [&log, name, failStart] {
      log.push_back("start " + name);
      if (failStart) throw std::runtime_error("start of " + name + " failed");
    };
  if (withStop)
    row.stop = [&log, name, failStop] {
      log.push_back("stop " + name);
      if (failStop) throw std::runtime_error("stop of " + name + " failed");
    };
  return row;
}

TEST(StartTable, starts_in_order_and_stops_in_reverse) {
  Log log;
  StartTable table({LoggingRow(log, "a"), LoggingRow(log, "b", false, true),
                    LoggingRow(log, "c", true, false), LoggingRow(log, "d")});
  table.Start();
  EXPECT_EQ(table.EnteredCount(), 4u);
  EXPECT_EQ(log, (Log{"start a", "start c", "start d"}));
  log.clear();
  table.Stop();
  EXPECT_EQ(table.EnteredCount(), 0u);
  EXPECT_EQ(log, (Log{"stop d", "stop b", "stop a"}));
  log.clear();
  table.Stop();  // nothing entered any more
  EXPECT_TRUE(log.empty());
}

TEST(StartTable, a_failing_start_stops_the_rows_entered_so_far_and_passes_the_error_on) {
  Log log;
  StartTable table({LoggingRow(log, "a"), LoggingRow(log, "b"),
                    LoggingRow(log, "c", true, true, /*failStart=*/true), LoggingRow(log, "d")});
  try {
    table.Start();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "start of c failed");
  }
  // The failing row counts as entered, so its stop step runs too; "d" is never entered.
  EXPECT_EQ(log, (Log{"start a", "start b", "start c", "stop c", "stop b", "stop a"}));
  EXPECT_EQ(table.EnteredCount(), 0u);
}

TEST(StartTable, every_stop_step_runs_and_the_first_error_is_passed_on) {
  Log log;
  StartTable table({LoggingRow(log, "a", true, true, false, /*failStop=*/true),
                    LoggingRow(log, "b"), LoggingRow(log, "c", true, true, false, true)});
  table.Start();
  log.clear();
  try {
    table.Stop();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "stop of c failed");
  }
  EXPECT_EQ(log, (Log{"stop c", "stop b", "stop a"}));
}

TEST(StartTable, a_start_error_wins_over_a_stop_error) {
  Log log;
  StartTable table({LoggingRow(log, "a", true, true, false, /*failStop=*/true),
                    LoggingRow(log, "b", true, true, /*failStart=*/true)});
  try {
    table.Start();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "start of b failed");
  }
  EXPECT_EQ(log, (Log{"start a", "start b", "stop b", "stop a"}));
}

}  // namespace
}  // namespace zarno::app
