// Errors of the database access layer.
#pragma once

#include <stdexcept>
#include <string>

namespace tvx::db {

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

// True when `error` belongs to the values one statement wrote (a duplicate key, a missing or too
// large value, a parent key not found), so that the next entry of a run may still succeed; every
// other error is a condition of the database or the connection.
bool IsEntryDataError(const EOracleError& error) noexcept;

}  // namespace tvx::db
