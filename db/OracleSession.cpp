#include "db/OracleSession.h"

#include <algorithm>

#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleStatementBase.h"

namespace tvx::db {

OracleSession::OracleSession(DriverDirectory& drivers) : drivers_(drivers) {}

OracleSession::~OracleSession() {
  try {
    LogOff();
  } catch (...) {  // a destructor must not throw; see the header
  }
}

void OracleSession::LogOn() {
  auto lock = SerialiseCall();
  BusyScope busy(*this);
  LogOff();
  DriverRoute route = drivers_.Route(LogonDatabase);
  connection_ = route.driver.LogOn(LogonUsername, LogonPassword, route.database);
  ++logonGeneration_;
}

void OracleSession::LogOff() {
  auto lock = SerialiseCall();
  if (!connection_) return;
  BusyScope busy(*this);
  ReleaseStatementCursors();
  // The connection is gone whether or not its final commit succeeds.
  std::unique_ptr<DriverConnection> ending = std::move(connection_);
  ending->LogOff();
}

void OracleSession::SetBusyIndicator(std::function<void()> begin, std::function<void()> end) {
  busyBegin_ = std::move(begin);
  busyEnd_ = std::move(end);
}

DriverConnection& OracleSession::Connection() {
  if (!connection_) throw EDatabaseError("Not logged on");
  return *connection_;
}

OracleSession::BusyScope::BusyScope(const OracleSession& session) : session_(session) {
  if (session_.busyBegin_) session_.busyBegin_();
}

OracleSession::BusyScope::~BusyScope() {
  if (session_.busyEnd_) {
    try {
      session_.busyEnd_();
    } catch (...) {  // restoring the pointer must not mask the statement's own outcome
    }
  }
}

std::unique_lock<std::recursive_mutex> OracleSession::SerialiseCall() {
  if (!threadSafe_) return {};
  return std::unique_lock<std::recursive_mutex>(callLock_);
}

void OracleSession::Register(OracleStatementBase* statement) {
  statements_.push_back(statement);
}

void OracleSession::Unregister(OracleStatementBase* statement) {
  statements_.erase(std::remove(statements_.begin(), statements_.end(), statement),
                    statements_.end());
}

void OracleSession::ReleaseStatementCursors() {
  for (OracleStatementBase* statement : statements_) statement->ReleaseCursors();
}

}  // namespace tvx::db
