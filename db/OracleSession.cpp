#include "db/OracleSession.h"

#include <algorithm>

#include "db/ChangeRecorder.h"
#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleStatementBase.h"

namespace tvx::db {

// The driver's connection, telling the session's change recorder of every commit that
// succeeded, so that a record knows which of its rows are permanent.
class OracleSession::ObservedConnection : public DriverConnection {
 public:
  ObservedConnection(OracleSession& session, std::unique_ptr<DriverConnection> inner)
      : session_(session), inner_(std::move(inner)) {}
  std::unique_ptr<DriverCursor> Prepare(const std::string& sql) override {
    return inner_->Prepare(sql);
  }
  std::unique_ptr<DriverCursor> PrepareRowLock(const std::string& table,
                                               const std::vector<std::string>& columns) override {
    return inner_->PrepareRowLock(table, columns);
  }
  void Commit() override {
    inner_->Commit();
    NoteCommitted();
  }
  void Rollback() override { inner_->Rollback(); }
  void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
  void RollbackToSavepoint(const std::string& name) override { inner_->RollbackToSavepoint(name); }
  void LogOff() override {
    inner_->LogOff();
    NoteCommitted();
  }
  void SetCommitMode(CommitMode mode) override { inner_->SetCommitMode(mode); }
  void Interrupt() noexcept override { inner_->Interrupt(); }

 private:
  void NoteCommitted() {
    if (session_.recorder_ != nullptr && session_.commitMode_ == CommitMode::Normal) {
      session_.recorder_->Committed();
    }
  }

  OracleSession& session_;
  std::unique_ptr<DriverConnection> inner_;
};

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
  auto connection = std::make_unique<ObservedConnection>(
      *this, route.driver.LogOn(LogonUsername, LogonPassword, route.database));
  connection->SetCommitMode(commitMode_);
  const std::lock_guard guard(connectionLock_);
  connection_ = std::move(connection);
  ++logonGeneration_;
}

void OracleSession::LogOff() {
  auto lock = SerialiseCall();
  if (!connection_) return;
  BusyScope busy(*this);
  ReleaseStatementCursors();
  // The connection is gone whether or not its final commit succeeds.
  std::unique_ptr<DriverConnection> ending;
  {
    const std::lock_guard guard(connectionLock_);
    ending = std::move(connection_);
  }
  ending->LogOff();
}

void OracleSession::Interrupt() noexcept {
  const std::lock_guard guard(connectionLock_);
  if (connection_) connection_->Interrupt();
}

void OracleSession::SetCommitMode(CommitMode mode) {
  auto lock = SerialiseCall();
  if (connection_) connection_->SetCommitMode(mode);
  commitMode_ = mode;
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
