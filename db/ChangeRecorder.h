// What a session's statements changed, as they change it: the optional observer a session
// hands its datasets and statements, for a preview or a record of a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Driver.h"

namespace zarno::db {

enum class RowChangeKind { Insert, Update };

struct ColumnValue {
  std::string column;  // upper case
  Value value;
};

struct ChangedColumn {
  std::string column;  // upper case
  Value oldValue;      // NULL for an insert
  Value newValue;
};

// One row written: an insert with every column it gives, or an update with the columns it
// changed and the row's key columns (the variables its dataset selected the row by).
struct RowChange {
  std::string table;  // as the statement names it ("tvxcs.firmen")
  RowChangeKind kind = RowChangeKind::Insert;
  std::vector<ColumnValue> keys;  // an insert leaves them to the observer
  std::vector<ChangedColumn> columns;
};

// How the open transaction of a session ended, as the database tells it.
enum class TransactionOutcome {
  Committed,     // a commit succeeded (never in a preview)
  NotCommitted,  // rolled back: by the database, by a failed commit, at the end of a preview
  Unknown,       // the commit was sent, but the connection was lost before its answer
};

class ChangeRecorder {
 public:
  virtual ~ChangeRecorder() = default;
  // A write that succeeded; it is part of the open transaction until the next TransactionEnded.
  virtual void RowChanged(const RowChange& change) = 0;
  // The session's open transaction ended with `outcome`; `reason` says why when it was not
  // committed (the database's message), empty when it was.
  virtual void TransactionEnded(TransactionOutcome outcome, std::string_view reason) = 0;
};

}  // namespace zarno::db
