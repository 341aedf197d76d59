// The record of one run (the wizard's or the command line's): a JSON document of what the run
// was asked to do and what it wrote, kept in the records folder and, for `run --report FILE`, in
// that file too. Made before the run with the outcome "incomplete" and replaced when it ends, so
// a run that was killed leaves a record that says so.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/Settings.h"
#include "onboarding/ChangeRecord.h"
#include "onboarding/WizardBackend.h"

namespace zarno::onboarding {

enum class RunMode {
  Run,      // commits as the wizard does
  DryRun,   // one transaction, rolled back at the end
  Confirm,  // the same, committed at the end only when the operator answers "y"
};

// 2: "committed" may be "unknown", and "reason" says why a row is not committed.
inline constexpr int kRunRecordFormat = 2;

// The outcomes a record names.
inline constexpr std::string_view kOutcomeIncomplete = "incomplete";
inline constexpr std::string_view kOutcomeCompleted = "completed";
inline constexpr std::string_view kOutcomeCompletedWithErrors = "completed with errors";
inline constexpr std::string_view kOutcomeServiceFailure = "service failure";
inline constexpr std::string_view kOutcomeLoginFailed = "login failed";
inline constexpr std::string_view kOutcomeUsage = "usage or settings error";
inline constexpr std::string_view kOutcomeNotConfirmed = "not confirmed";
inline constexpr std::string_view kOutcomeCommittedIncomplete = "committed, run log incomplete";
inline constexpr std::string_view kOutcomeStopped = "stopped by an error";

// What a run's record says, written as one document.
class RunRecord {
 public:
  using Clock = std::chrono::system_clock;

  RunRecord(const DatabasePageValues& values, RunMode mode, Clock::time_point start = Clock::now());

  // The document of a run that has not ended: outcome "incomplete", no end, no changes.
  std::string IncompleteDocument() const;
  // The document of the run that ended now; exitStatus is none where the run has none (the
  // wizard's).
  std::string FinishedDocument(const std::vector<RecordedChange>& changes, std::string_view outcome,
                               std::optional<int> exitStatus) const;

  Clock::time_point Start() const { return start_; }
  const std::string& Tenant() const { return tenant_; }

 private:
  std::string Document(const std::vector<RecordedChange>& changes, std::string_view outcome,
                       bool finished, std::optional<int> exitStatus) const;

  std::string alias_;
  std::string tenant_;
  std::string userId_;
  RunMode mode_;
  Clock::time_point start_;
};

// The records folder the settings give: none for RecordsFolder=off, the tool's own
// (platform/ToolFolders.h) when the setting is empty. Throws std::runtime_error when the tool's
// own cannot be determined.
std::optional<std::filesystem::path> RecordsFolderOf(const config::Settings& settings);

// A record's file name: the start (UTC) and the tenant, "20270104-012345-mandant-0001.json";
// the second and later record of the same second and tenant get "-2", "-3" before ".json".
std::string RecordFileName(RunRecord::Clock::time_point start, std::string_view tenant,
                           int number = 1);

// What a record's name says; none for a name RecordFileName does not give.
struct RecordName {
  RunRecord::Clock::time_point start;
  int number = 1;
};
std::optional<RecordName> ParseRecordFileName(std::string_view name);

// Records with more than this many others of the same second and tenant are refused.
inline constexpr int kMaxRecordsPerSecond = 100;

// Makes `folder` (for its owner alone, when missing) and a new file in it for `record`, holding
// its incomplete document, made exclusively and for its owner alone. Returns the file. Throws
// std::runtime_error saying that the run's record cannot be made, and why.
std::filesystem::path CreateRecordFile(const std::filesystem::path& folder,
                                       const RunRecord& record);

// Removes from `folder` the records (the files RecordFileName names, and the temporary files
// of their replacement a killed run left) older than `keepDays` days by their name's time (a
// temporary file by its time of change); keepDays 0 keeps all. Other files are left alone, and
// so is a file that cannot be removed.
void RemoveOldRecords(const std::filesystem::path& folder, int keepDays,
                      RunRecord::Clock::time_point now = RunRecord::Clock::now());

// Removes the old records and makes the new record's file in the folder the settings give;
// none when RecordsFolder=off. Throws std::runtime_error as CreateRecordFile.
std::optional<std::filesystem::path> BeginRecord(const config::Settings& settings,
                                                 const RunRecord& record);

// One record as `zarno-onboard runs` lists it.
struct RecordSummary {
  std::filesystem::path file;
  bool readable = false;  // false: the file is no record of this format; only `file` is set
  std::string start;
  std::string alias;
  std::string tenant;
  std::string userId;
  std::string mode;
  std::string outcome;
  int inserted = 0;  // committed rows
  int updated = 0;
};

// The records in `folder`, newest first; an empty list when the folder does not exist. Throws
// std::runtime_error when it cannot be read.
std::vector<RecordSummary> ListRecords(const std::filesystem::path& folder);

// A record's text, as big as a record gets at most. Throws std::runtime_error naming the file.
std::string ReadRecordFile(const std::filesystem::path& file);

// Hands every line on and tells the change record, which follows the run's entries by them.
class ChangeRecordLog : public ForwardingLineSink {
 public:
  ChangeRecordLog(LineSink& log, ChangeRecord& record) : ForwardingLineSink(log), record_(record) {}
  void DisplayMessage(std::string_view Line) override;
  // Whether a "** " error line was written.
  bool WroteErrorLines() const { return wroteErrorLines_; }

 private:
  ChangeRecord& record_;
  bool wroteErrorLines_ = false;
};

}  // namespace zarno::onboarding
