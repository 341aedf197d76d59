#include "db/OracleQuery.h"

#include "db/OracleSession.h"

namespace tvx::db {

void OracleQuery::Execute() {
  auto lock = Session().SerialiseCall();
  OracleSession::BusyScope busy(Session());
  rowsProcessed_ = 0;
  DriverCursor& cursor = BoundCursor();
  cursor.Execute();
  rowsProcessed_ = cursor.RowsAffected();
}

}  // namespace tvx::db
