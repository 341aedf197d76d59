// A session of the access layer: logon values, log on and off through the driver the alias
// routes to, and the busy indicator shown while the database works.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/Driver.h"

namespace zarno::db {

class ChangeRecorder;
class DriverDirectory;
enum class TransactionOutcome;
class OracleStatementBase;

class OracleSession {
 public:
  // `drivers` routes LogonDatabase to a driver; it must outlive the session.
  explicit OracleSession(DriverDirectory& drivers);
  // Logs off a connected session (which commits); errors are swallowed here, so owners that
  // must see a failed commit call LogOff themselves first.
  ~OracleSession();
  OracleSession(const OracleSession&) = delete;
  OracleSession& operator=(const OracleSession&) = delete;

  std::string LogonUsername;
  std::string LogonPassword;
  std::string LogonDatabase;

  // Logs off a connected session first, then logs on with the three logon values.
  // Throws EOracleError (or the driver's general "Initialization error").
  void LogOn();
  // Ends the session normally, which commits its open transaction; never rolls back (except
  // in a preview, which never commits).
  void LogOff();
  bool Connected() const { return connection_ != nullptr; }
  // Stops the statement running on the session's connection, from another thread (see
  // DriverConnection::Interrupt); nothing when not logged on. The connection refuses further
  // work, and LogOff rolls back.
  void Interrupt() noexcept;

  // Normal, or Preview: nothing of this session is committed, and LogOff rolls back (see
  // CommitMode). Applies to the connection and to every later logon; switching a preview back
  // to Normal makes LogOff commit what it holds.
  void SetCommitMode(CommitMode mode);
  CommitMode GetCommitMode() const { return commitMode_; }
  // The observer of the rows the statements write and of the commits that succeed; not owned,
  // null for none (the default).
  void SetChangeRecorder(ChangeRecorder* recorder) { recorder_ = recorder; }
  ChangeRecorder* Recorder() const { return recorder_; }

  // The busy indicator: `begin` runs when a log on, log off or statement starts, `end` when it
  // ends (also on error). Calls nest. Default: none.
  void SetBusyIndicator(std::function<void()> begin, std::function<void()> end);
  // Serialises the calls of all statements of this session with one lock.
  void SetThreadSafe(bool threadSafe) { threadSafe_ = threadSafe; }
  bool ThreadSafe() const { return threadSafe_; }

  // For the statements of this session ---------------------------------------------------
  // The logged-on connection; throws EDatabaseError "Not logged on".
  DriverConnection& Connection();
  // Called with the error of a failed write: when the driver says the database rolled the open
  // transaction back with it, the change recorder learns why, and ETransactionRolledBack is
  // thrown in its place; otherwise returns.
  void CheckTransactionAfter(const std::exception& error);
  // Changes with every successful log on, so statements know to prepare afresh.
  std::uint64_t LogonGeneration() const { return logonGeneration_; }

  // Shows the busy indicator for its lifetime.
  class BusyScope {
   public:
    explicit BusyScope(const OracleSession& session);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    const OracleSession& session_;
  };
  // Holds the session's call lock when the session is thread-safe.
  std::unique_lock<std::recursive_mutex> SerialiseCall();

  void Register(OracleStatementBase* statement);
  void Unregister(OracleStatementBase* statement);

 private:
  void ReleaseStatementCursors();
  void TellRecorder(TransactionOutcome outcome, std::string_view reason);

  DriverDirectory& drivers_;
  class ObservedConnection;
  std::unique_ptr<DriverConnection> connection_;
  std::uint64_t logonGeneration_ = 0;
  CommitMode commitMode_ = CommitMode::Normal;
  ChangeRecorder* recorder_ = nullptr;
  // The error after which the database rolled the open transaction back; empty while none.
  std::string rolledBackBy_;
  std::function<void()> busyBegin_;
  std::function<void()> busyEnd_;
  bool threadSafe_ = false;
  std::recursive_mutex callLock_;
  // Guards connection_ against Interrupt, which may come from another thread at any time.
  std::mutex connectionLock_;
  std::vector<OracleStatementBase*> statements_;  // not owned; they unregister themselves
};

}  // namespace zarno::db
