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
#include <stdexcept>
#include <string>
#include <string_view>

#include "onboarding/WizardBackend.h"
#include "platform/TerminationSignals.h"

namespace zarno::cli {

// The run log could not be written: stdout on a full disk, closed, or a file that cannot grow.
class RunLogWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RunLogWriteError when a write or a flush to `out` has failed, naming the system's
// reason where errno still holds it.
void ThrowIfWriteFailed(const std::ostream& out);

// A write that fails stops the run: DisplayMessage and Flush throw RunLogWriteError at the
// first failed hand-over and at every call after it; Idle (called inside the service call)
// and the destructor never throw, a failure there is thrown by the next DisplayMessage or
// Flush.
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
  bool WriteFailed() const { return writeFailed_; }

 private:
  // Writes what is pending and flushes the stream; false when that failed, now or earlier.
  bool HandOver();
  void HandOverOrThrow();

  std::ostream& out_;
  bool eachLine_;
  Clock clock_;
  std::chrono::steady_clock::time_point lastFlush_;
  std::string pending_;
  bool wroteErrorLines_ = false;
  bool writeFailed_ = false;
  int writeError_ = 0;  // errno of the failed write, 0 when not known
  // Declared last, so that it ends the process only after the lines are handed over.
  std::optional<platform::DeferredTermination> deferredTermination_;
};

}  // namespace zarno::cli
