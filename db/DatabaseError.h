// Errors of the database access layer.
#pragma once

#include <stdexcept>
#include <string>

namespace zarno::db {

// A general database error: "Not logged on", "Initialization error: ...", the write-back's
// "Record ... by another user" messages. Not an EOracleError, so handlers that catch only
// EOracleError let it pass.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error reported by the database server (or the embedded driver in its place): the
// message as the server gives it ("ORA-01017: invalid username/password; logon denied") and
// the ORA error number.
class EOracleError : public EDatabaseError {
 public:
  EOracleError(int errorCode, const std::string& message)
      : EDatabaseError(message), errorCode_(errorCode) {}
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The database rolled the session's open transaction back by itself after an error (a
// trigger's RAISE(ROLLBACK), a full disk): what was written since the last commit is not in the
// database, and a run cannot go on. Not an EOracleError, so that no handler takes it for an
// error of one entry's values.
class ETransactionRolledBack : public EDatabaseError {
 public:
  explicit ETransactionRolledBack(const std::string& cause)
      : EDatabaseError("The database rolled back the transaction after this error: " + cause +
                       " (nothing written since the last commit was kept)") {}
};

// True when `error` belongs to the values one statement wrote (a duplicate key, a missing or too
// large value, a parent key not found, a check constraint, a conversion, a trigger refusing the
// row with an application error), so that the next entry of a run may still succeed; every
// other error is a condition of the database or the connection.
bool IsEntryDataError(const EOracleError& error) noexcept;

}  // namespace zarno::db
