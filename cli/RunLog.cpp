#include "cli/RunLog.h"

namespace tvx::cli {
namespace {

constexpr std::string_view kErrorLinePrefix = "** ";
constexpr std::size_t kMaxPendingBytes = 64 * 1024;

}  // namespace

RunLog::RunLog(std::ostream& out, bool eachLine, Clock clock)
    : out_(out), eachLine_(eachLine), clock_(std::move(clock)), lastFlush_(clock_()) {
  // A signal that ends the run lets the lines collected so far out first.
  if (!eachLine_) deferredTermination_.emplace();
}

RunLog::~RunLog() {
  HandOver();
}

void RunLog::DisplayMessage(std::string_view Line) {
  if (Line.starts_with(kErrorLinePrefix)) wroteErrorLines_ = true;
  pending_.append(Line);
  pending_.push_back('\n');
  if (eachLine_ || platform::DeferredTermination::Requested() ||
      clock_() - lastFlush_ >= kFlushInterval) {
    Flush();
  } else if (pending_.size() >= kMaxPendingBytes) {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
}

void RunLog::Idle() {
  if (!pending_.empty() && clock_() - lastFlush_ >= kFlushInterval) Flush();
  if (platform::DeferredTermination::Requested()) Flush();
}

void RunLog::Flush() {
  HandOver();
  lastFlush_ = clock_();
  if (deferredTermination_) platform::DeferredTermination::EndByIt();
}

void RunLog::HandOver() {
  if (!pending_.empty()) {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  out_.flush();
}

}  // namespace tvx::cli
