#include "db/OracleSession.h"

#include <algorithm>

#include "db/ChangeRecorder.h"
#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleStatementBase.h"

namespace zarno::db {

namespace {

// Why the rows of a transaction the database rolled back after `cause` are not committed.
std::string RolledBackReason(const std::string& cause) {
  return "rolled back by the database after: " + cause;
}

}  // namespace

// The driver's connection, telling the session's change recorder how each transaction ended,
// as the database tells it, so that a record knows which of its rows are permanent.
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
  // A transaction the database rolled back is not committed by a commit that finds nothing
  // open: that commit fails.
  void Commit() override {
    if (inner_->Transaction() == TransactionState::RolledBack) {
      const std::string cause = session_.rolledBackBy_.empty()
                                    ? std::string("an error before the commit")
                                    : session_.rolledBackBy_;
      session_.TellRecorder(TransactionOutcome::NotCommitted, RolledBackReason(cause));
      throw ETransactionRolledBack(cause);
    }
    try {
      inner_->Commit();
    } catch (const std::exception& error) {
      CommitFailed(inner_->Transaction(), "the commit failed: ", error.what());
      throw;
    }
    if (session_.commitMode_ == CommitMode::Normal) {
      session_.TellRecorder(TransactionOutcome::Committed, {});
    }
  }
  void Rollback() override {
    inner_->Rollback();
    session_.TellRecorder(TransactionOutcome::NotCommitted, "rolled back");
  }
  void Parse(const std::string& sql) override { inner_->Parse(sql); }
  void ParseRowLock(const std::string& table, const std::vector<std::string>& columns) override {
    inner_->ParseRowLock(table, columns);
  }
  ServerFacts Server() override { return inner_->Server(); }
  std::vector<ColumnFacts> Columns(const std::string& owner, const std::string& table) override {
    return inner_->Columns(owner, table);
  }
  std::vector<TriggerFacts> Triggers(const std::string& owner, const std::string& table) override {
    return inner_->Triggers(owner, table);
  }
  void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
  void RollbackToSavepoint(const std::string& name) override { inner_->RollbackToSavepoint(name); }
  void LogOff() override {
    const bool preview = session_.commitMode_ == CommitMode::Preview;
    if (!preview && inner_->Transaction() == TransactionState::RolledBack) {
      session_.TellRecorder(TransactionOutcome::NotCommitted,
                            RolledBackReason(session_.rolledBackBy_.empty()
                                                 ? std::string("an error before the log off")
                                                 : session_.rolledBackBy_));
    }
    try {
      inner_->LogOff();
    } catch (const std::exception& error) {
      if (preview) {
        session_.TellRecorder(TransactionOutcome::NotCommitted, kPreviewReason);
      } else {
        CommitFailed(inner_->Transaction(), "the commit at log off failed: ", error.what());
        // Whatever is left is gone with the connection.
        session_.TellRecorder(TransactionOutcome::NotCommitted,
                              std::string("the commit at log off failed: ") + error.what());
      }
      throw;
    }
    if (preview) {
      session_.TellRecorder(TransactionOutcome::NotCommitted, kPreviewReason);
    } else if (inner_->Transaction() == TransactionState::RolledBack) {
      // An interrupted session rolls back at its log off.
      session_.TellRecorder(TransactionOutcome::NotCommitted, kInterruptedReason);
    } else {
      session_.TellRecorder(TransactionOutcome::Committed, {});
    }
  }
  void SetCommitMode(CommitMode mode) override { inner_->SetCommitMode(mode); }
  void Interrupt() noexcept override { inner_->Interrupt(); }
  TransactionState Transaction() override { return inner_->Transaction(); }

 private:
  static constexpr std::string_view kPreviewReason = "a preview: rolled back at its end";
  static constexpr std::string_view kInterruptedReason =
      "the run was interrupted: rolled back at the log off";

  // After a failed commit: the work is in the database, is not, or may be either.
  void CommitFailed(TransactionState state, std::string_view what, const char* message) {
    if (session_.commitMode_ == CommitMode::Preview) return;
    switch (state) {
      case TransactionState::Committed:
        session_.TellRecorder(TransactionOutcome::Committed, {});
        break;
      case TransactionState::RolledBack:
        session_.TellRecorder(TransactionOutcome::NotCommitted, std::string(what) + message);
        break;
      case TransactionState::Unknown:
        session_.TellRecorder(TransactionOutcome::Unknown,
                              "the commit's outcome is unknown: " + std::string(message));
        break;
      case TransactionState::Open:  // still pending: a later commit decides
        break;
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
  rolledBackBy_.clear();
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

void OracleSession::CheckTransactionAfter(const std::exception& error) {
  if (!connection_ || connection_->Transaction() != TransactionState::RolledBack) return;
  rolledBackBy_ = error.what();
  TellRecorder(TransactionOutcome::NotCommitted, RolledBackReason(rolledBackBy_));
  // A statement stopped by Interrupt keeps its own error: the process is ending anyway, and the
  // rollback is what an interrupted session does.
  const auto* oracle = dynamic_cast<const EOracleError*>(&error);
  if (oracle != nullptr && oracle->ErrorCode() == kCancelledErrorCode) return;
  throw ETransactionRolledBack(rolledBackBy_);
}

void OracleSession::TellRecorder(TransactionOutcome outcome, std::string_view reason) {
  if (recorder_ != nullptr) recorder_->TransactionEnded(outcome, reason);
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

}  // namespace zarno::db
