#include "cli/RunLog.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace zarno::cli {
namespace {

constexpr std::string_view kErrorLinePrefix = "** ";
constexpr std::size_t kMaxPendingBytes = 64 * 1024;

[[noreturn]] void ThrowRunLogWriteError(int error) {
  std::string message = "cannot write the run log to stdout";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  throw RunLogWriteError(message);
}

}  // namespace

RunLog::RunLog(std::ostream& out, bool eachLine, Clock clock)
    : out_(out), eachLine_(eachLine), clock_(std::move(clock)), lastFlush_(clock_()) {
  // A signal that ends the run lets the lines collected so far out first.
  if (!eachLine_) deferredTermination_.emplace();
}

void ThrowIfWriteFailed(const std::ostream& out) {
  if (!out) ThrowRunLogWriteError(errno);
}

RunLog::~RunLog() {
  HandOver();
}

void RunLog::DisplayMessage(std::string_view Line) {
  if (writeFailed_) ThrowRunLogWriteError(writeError_);
  if (Line.starts_with(kErrorLinePrefix)) wroteErrorLines_ = true;
  pending_.append(Line);
  pending_.push_back('\n');
  if (eachLine_ || platform::DeferredTermination::Requested() ||
      clock_() - lastFlush_ >= kFlushInterval) {
    Flush();
  } else if (pending_.size() >= kMaxPendingBytes) {
    errno = 0;
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    if (!out_) {
      writeFailed_ = true;
      writeError_ = errno;
      ThrowRunLogWriteError(writeError_);
    }
  }
}

void RunLog::Idle() {
  // Never throws: the next line or flush says what failed here.
  if (!pending_.empty() && clock_() - lastFlush_ >= kFlushInterval) HandOver();
  if (platform::DeferredTermination::Requested()) {
    HandOver();
    if (deferredTermination_) platform::DeferredTermination::EndByIt();
  }
}

void RunLog::Flush() {
  HandOverOrThrow();
  lastFlush_ = clock_();
  if (deferredTermination_) platform::DeferredTermination::EndByIt();
}

void RunLog::HandOverOrThrow() {
  if (!HandOver()) ThrowRunLogWriteError(writeError_);
}

bool RunLog::HandOver() {
  if (writeFailed_) {
    pending_.clear();
    return false;
  }
  errno = 0;
  if (!pending_.empty()) {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  out_.flush();
  lastFlush_ = clock_();
  if (!out_) {
    writeFailed_ = true;
    writeError_ = errno;
  }
  return !writeFailed_;
}

}  // namespace zarno::cli
