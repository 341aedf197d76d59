// A statement without rows (DML): `Execute` runs in the session's open transaction and never
// commits. An insert of the form "insert into T (columns) values (:variables)" that added a
// row is told to the session's change recorder.
#pragma once

#include <cstdint>
#include <optional>

#include "db/ChangeRecorder.h"
#include "db/OracleStatementBase.h"

namespace zarno::db {

class OracleQuery : public OracleStatementBase {
 public:
  using OracleStatementBase::OracleStatementBase;
  // Throws EDatabaseError "Not logged on", EOracleError from the database.
  void Execute();
  // Rows changed by the last Execute.
  std::int64_t RowsProcessed() const { return rowsProcessed_; }

 private:
  std::optional<RowChange> InsertedRow() const;

  std::int64_t rowsProcessed_ = 0;
};

}  // namespace zarno::db
