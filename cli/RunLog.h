// The run log on stdout. On a terminal each line is flushed as it is written, so that a reader
// follows the run; into a pipe or a file the lines are collected and handed over at most every
// 100 ms (and always when the run asks before its service call and its commits, before the
// command writes to stderr, at the end, and when SIGINT or SIGTERM arrives), so that a long run
// costs a few writes instead of one per line.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "onboarding/WizardBackend.h"
#include "platform/TerminationSignals.h"

namespace tvx::cli {

class RunLog : public onboarding::LineSink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kFlushInterval{100};

  // `eachLine`: flush every line (a terminal); otherwise collect them, reading the time from
  // `clock`.
  RunLog(std::ostream& out, bool eachLine, Clock clock = std::chrono::steady_clock::now);
  ~RunLog() override;  // hands over what is left
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  void DisplayMessage(std::string_view Line) override;
  // Nothing has been written before a run, so there is nothing to take back.
  void ClearLogs() override {}
  void Idle() override;
  void Flush() override;

  bool WroteErrorLines() const { return wroteErrorLines_; }

 private:
  void HandOver();

  std::ostream& out_;
  bool eachLine_;
  Clock clock_;
  std::chrono::steady_clock::time_point lastFlush_;
  std::string pending_;
  bool wroteErrorLines_ = false;
  // Declared last, so that it ends the process only after the lines are handed over.
  std::optional<platform::DeferredTermination> deferredTermination_;
};

}  // namespace tvx::cli
