// The wizard's backend with a record of every run: the working steps of OnboardingBackend, and
// for each run of the log page a file in the records folder, made before the run starts and
// written again when the run ends and when the rows it left pending are committed (the next
// login, or the log-off when the window closes).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "onboarding/ChangeRecord.h"
#include "onboarding/OnboardingBackend.h"
#include "onboarding/RunRecord.h"

namespace zarno::onboarding {

class RecordedBackend : public WizardBackend, private db::ChangeRecorder {
 public:
  // `backend` must outlive this one; its session's changes are reported here from now on.
  // `settings` gives the records folder at every run.
  RecordedBackend(OnboardingBackend& backend, OnboardingBackend::SettingsSource settings);
  ~RecordedBackend() override;
  RecordedBackend(const RecordedBackend&) = delete;
  RecordedBackend& operator=(const RecordedBackend&) = delete;

  bool DoDBLogin(const DatabasePageValues& values) override;
  // Makes the run's record; throws std::runtime_error (or config::SettingsError) when it cannot.
  void PrepareRun(const RunValues& values) override;
  bool DoOnboaring(const RunValues& values, LineSink& log) override;
  void LogOff() override;

 private:
  // One run's record: its file (none with RecordsFolder=off), its rows and how it ended.
  struct OpenRecord {
    RunRecord record;
    std::optional<std::filesystem::path> file;
    ChangeRecord changes;
    std::optional<std::string> outcome;  // none while the run is under way
  };

  void RowChanged(const db::RowChange& change) override;
  void TransactionEnded(db::TransactionOutcome outcome, std::string_view reason) override;
  // Runs `step`, then writes the records of the runs that have ended, also when it throws.
  void ThenWriteRecords(const std::function<void()>& step);
  // Writes the records of the runs that have ended; forgets those whose rows are all settled.
  // Throws the first error of writing one, after trying all.
  void WriteEndedRecords();

  OnboardingBackend& backend_;
  OnboardingBackend::SettingsSource settings_;
  std::vector<std::unique_ptr<OpenRecord>> records_;
  OpenRecord* prepared_ = nullptr;  // made by PrepareRun, not yet run
  OpenRecord* running_ = nullptr;   // the run under way, whose rows are recorded
};

}  // namespace zarno::onboarding
