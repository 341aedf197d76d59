// The start table: one row per module with an optional start and stop step, entered in order
// at start-up and left in reverse order at shutdown.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zarno::app {

struct StartRow {
  std::string module;
  std::function<void()> start;  // may be empty
  std::function<void()> stop;   // may be empty
};

class StartTable {
 public:
  explicit StartTable(std::vector<StartRow> rows) : rows_(std::move(rows)) {}

  // Enters the rows in order; a row counts as entered before its start step runs. When a start
  // step throws, the stop steps of the rows entered so far (that row's included) run, last
  // first, and the error is passed on.
  void Start();

  // Walks the counter down, running each entered row's stop step, last first. Every stop step
  // runs even when one throws; the first error is passed on afterwards.
  void Stop();

  std::size_t EnteredCount() const { return entered_; }

 private:
  std::vector<StartRow> rows_;
  std::size_t entered_ = 0;
};

}  // namespace zarno::app
