// A statement without rows (DML): `Execute` runs in the session's open transaction and never
// commits.
#pragma once

#include <cstdint>

#include "db/OracleStatementBase.h"

namespace tvx::db {

class OracleQuery : public OracleStatementBase {
 public:
  using OracleStatementBase::OracleStatementBase;
  // Throws EDatabaseError "Not logged on", EOracleError from the database.
  void Execute();
  // Rows changed by the last Execute.
  std::int64_t RowsProcessed() const { return rowsProcessed_; }

 private:
  std::int64_t rowsProcessed_ = 0;
};

}  // namespace tvx::db
