#include "onboarding/RecordedBackend.h"

#include <algorithm>
#include <exception>

#include "db/OracleSession.h"
#include "platform/PrivateFiles.h"

namespace zarno::onboarding {

RecordedBackend::RecordedBackend(OnboardingBackend& backend,
                                 OnboardingBackend::SettingsSource settings)
    : backend_(backend), settings_(std::move(settings)) {
  backend_.Session().Session().SetChangeRecorder(this);
}

RecordedBackend::~RecordedBackend() {
  backend_.Session().Session().SetChangeRecorder(nullptr);
}

bool RecordedBackend::DoDBLogin(const DatabasePageValues& values) {
  // The login logs the earlier session off first, which commits what earlier runs left pending.
  bool loggedOn = false;
  ThenWriteRecords([&] { loggedOn = backend_.DoDBLogin(values); });
  return loggedOn;
}

void RecordedBackend::PrepareRun(const RunValues& values) {
  auto open = std::make_unique<OpenRecord>(
      OpenRecord{RunRecord(values.Database, RunMode::Run), std::nullopt, {}, std::nullopt});
  open->file = BeginRecord(settings_(), open->record);
  // A record prepared for a run that then did not start says so.
  if (prepared_ != nullptr) prepared_->outcome = kOutcomeStopped;
  prepared_ = open.get();
  records_.push_back(std::move(open));
}

bool RecordedBackend::DoOnboaring(const RunValues& values, LineSink& log) {
  if (prepared_ == nullptr) PrepareRun(values);
  running_ = prepared_;
  prepared_ = nullptr;
  OpenRecord& run = *running_;
  bool completed = false;
  ThenWriteRecords([&] {
    ChangeRecordLog recording(log, run.changes);
    try {
      completed = backend_.DoOnboaring(values, recording);
    } catch (...) {
      run.outcome = kOutcomeStopped;
      running_ = nullptr;
      throw;
    }
    if (!completed)
      run.outcome = backend_.LastLogin().tenantFound ? kOutcomeServiceFailure : kOutcomeUsage;
    else
      run.outcome = recording.WroteErrorLines() ? kOutcomeCompletedWithErrors : kOutcomeCompleted;
    running_ = nullptr;
  });
  return completed;
}

void RecordedBackend::LogOff() {
  // A record made for a run that never started is closed with the session.
  if (prepared_ != nullptr) {
    prepared_->outcome = kOutcomeStopped;
    prepared_ = nullptr;
  }
  ThenWriteRecords([&] { backend_.LogOff(); });
}

void RecordedBackend::ThenWriteRecords(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    // The step's error is the one to show; the records are written as far as they can be.
    try {
      WriteEndedRecords();
    } catch (const std::exception&) {
    }
    throw;
  }
  WriteEndedRecords();
}

void RecordedBackend::RowChanged(const db::RowChange& change) {
  if (running_ != nullptr) running_->changes.RowChanged(change);
}

void RecordedBackend::TransactionEnded(db::TransactionOutcome outcome, std::string_view reason) {
  for (const auto& open : records_) open->changes.TransactionEnded(outcome, reason);
}

void RecordedBackend::WriteEndedRecords() {
  std::exception_ptr firstFailure;
  for (const auto& open : records_) {
    if (!open->outcome || !open->file) continue;
    try {
      platform::ReplacePrivateFile(
          *open->file,
          open->record.FinishedDocument(open->changes.Changes(), *open->outcome, std::nullopt));
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  // A record is written once more when its rows' commit is still to come.
  std::erase_if(records_, [this](const std::unique_ptr<OpenRecord>& open) {
    if (!open->outcome || open.get() == prepared_ || open.get() == running_) return false;
    const auto& changes = open->changes.Changes();
    return std::none_of(changes.begin(), changes.end(), [](const RecordedChange& change) {
      return change.commit == CommitState::Pending;
    });
  });
  if (firstFailure) std::rethrow_exception(firstFailure);
}

}  // namespace zarno::onboarding
