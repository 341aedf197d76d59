// The record of what a run wrote (or, in a preview, would write): the rows its statements
// inserted and updated, in order, each with the entry of the service's answer it was written
// for and whether it has been committed, as the database told it. Secret columns are masked as they
// are recorded, so the record never holds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ChangeRecorder.h"

namespace zarno::onboarding {

// The columns whose values a record shows as kMaskedValue (an empty one stays NULL).
inline constexpr std::string_view kSecretColumns[] = {"ZIPWAREPASSWORT", "EMAILPIN",
                                                      "MESSAGEQUEUEPASSWORD", "BENUTZERPASSWORT"};
inline constexpr std::string_view kMaskedValue = "****";

bool IsSecretColumn(std::string_view column);

// Whether a recorded row is in the database, as the database told it.
enum class CommitState {
  Pending,       // its transaction has not ended yet
  Committed,     // a commit after it succeeded
  NotCommitted,  // its transaction was rolled back (reason says by what)
  Unknown,       // its commit was sent, but the connection was lost before the answer
};

struct RecordedChange {
  std::optional<int> entry;  // 1 for the answer's first entry; none for the option rows
  std::string table;         // upper case, without the schema ("FIRMEN")
  db::RowChangeKind kind = db::RowChangeKind::Insert;
  std::vector<db::ColumnValue> keys;
  std::vector<db::ChangedColumn> columns;  // an insert's: every column, old NULL
  CommitState commit = CommitState::Pending;
  std::string reason;  // why it is not (or not surely) committed; empty when committed
};

class ChangeRecord : public db::ChangeRecorder {
 public:
  void RowChanged(const db::RowChange& change) override;
  void TransactionEnded(db::TransactionOutcome outcome, std::string_view reason) override;
  // Told every line of the run log, to know which entry the run is writing.
  void LogLine(std::string_view line);

  const std::vector<RecordedChange>& Changes() const { return changes_; }

 private:
  std::vector<RecordedChange> changes_;
  int entry_ = 0;
};

// How far the preview the change table lists got.
enum class PreviewEnd {
  Completed,  // the run came to its end: the table lists every row it would change
  Stopped,    // an error stopped it: the table lists the rows changed until then
};

// The change table of a preview: one block per row, its columns indented below it. A preview
// that an error stopped says so first, so that the table is not read as all the run would do.
std::string ChangeTable(const std::vector<RecordedChange>& changes,
                        PreviewEnd end = PreviewEnd::Completed);
// A value as the table shows it: NULL as "NULL", numbers in decimal, a text with its control
// characters, DEL and bidirectional controls escaped (the operator decides on what he reads),
// cut after base::kShownTextBytes.
std::string ShownValue(const db::Value& value);

}  // namespace zarno::onboarding
