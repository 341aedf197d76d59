// The interface between the access layer and a database driver (Oracle Call Interface or the
// embedded SQLite database). The access layer owns SQL texts, variables and the write-back
// algorithm; a driver only connects, prepares, binds, executes, fetches and ends transactions.
// Drivers report server errors as EOracleError with the Oracle error number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/DatabaseError.h"

namespace zarno::db {

class KeptRowCursor;

enum class VariableType { Integer, Float, String };

// A bound or fetched value; std::monostate is NULL. Drivers never hand back an empty text:
// an empty text is NULL, as in Oracle. DATE columns are fetched as text "YYYY-MM-DD HH:MM:SS".
// ROWID is fetched as text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

struct BindVariable {
  std::string name;  // upper case, without the colon
  VariableType type = VariableType::String;
  Value value;  // converted to `type` by the access layer before binding
};

// A query column whose type the driver cannot represent as a Value (a LOB, LONG or object type,
// ...): it is left out of the query's columns and named here, with the type, so that a caller
// can say which column it cannot read or write.
struct OmittedColumn {
  std::string name;  // upper case, as ColumnNames()
  std::string type;  // "CLOB", "LONG", ...
  bool operator==(const OmittedColumn&) const = default;
};

// One prepared statement on one connection. Prepared once, bound and executed many times.
class DriverCursor {
 public:
  virtual ~DriverCursor() = default;
  // Binds every variable by name (":NAME" in the SQL text, matched without regard to case).
  virtual void Bind(const std::vector<BindVariable>& variables) = 0;
  // Runs the statement; a query is then positioned before its first row.
  virtual void Execute() = 0;
  // Moves to the next row; false when there is none.
  virtual bool Fetch() = 0;
  // Column names of a query, upper case, in select-list order ("ROWID" for the row id), without
  // the columns OmittedColumns() names.
  virtual std::vector<std::string> ColumnNames() const = 0;
  // The columns of a query left out because the driver cannot represent their type.
  virtual std::vector<OmittedColumn> OmittedColumns() const { return {}; }
  // The value of a column of the current row.
  virtual Value Column(std::size_t index) const = 0;
  // The cursor's shortcut for reading the rows it keeps (KeptRowCursor.h), or none (the
  // default): the access layer then copies values with Column.
  virtual KeptRowCursor* AsKeptRowCursor() noexcept { return nullptr; }
  // Rows changed by the last Execute of a DML statement.
  virtual std::int64_t RowsAffected() const = 0;
  // Ends a query's fetch so the cursor can be executed again.
  virtual void Close() = 0;
};

// The bind variable that carries a row's ROWID where one row is read again, locked or changed.
inline constexpr char kRowidBindName[] = "ROWID_";

// Whether a connection makes its work permanent. In a preview nothing is committed: Commit does
// nothing, and LogOff rolls the open transaction back explicitly before it ends the session
// (ending an Oracle session commits what is open). When that rollback fails, the connection is
// dropped without ending the session, so the server rolls back, and LogOff throws.
enum class CommitMode { Normal, Preview };

// What became of the work a connection wrote since its last successful Commit, as the database
// tells it; asked after a statement, a commit or LogOff failed.
enum class TransactionState {
  Open,        // pending on the open connection (or there is none)
  Committed,   // made permanent by LogOff's commit (LogOff may have failed afterwards)
  RolledBack,  // not in the database: rolled back by the database itself (a trigger's
               // RAISE(ROLLBACK), a failed commit), or gone with the connection
  Unknown,     // cannot be told: the connection was lost during a commit
};

// What a database says of itself, for the checks before a run (zarno-onboard doctor).
struct ServerFacts {
  std::string version;               // "19.0.0.0.0", "3.45.1"
  std::string characterSet;          // "AL32UTF8", "WE8MSWIN1252"; "UTF-8" for the embedded one
  std::string nationalCharacterSet;  // "AL16UTF16"; empty where there is none
};

// One column of a table as the data dictionary describes it.
struct ColumnFacts {
  std::string name;  // upper case
  std::string type;  // "VARCHAR2", "NUMBER", "DATE", "CHAR", "NVARCHAR2", ...
  // Of a text column: how much it holds, in characters when `characterSemantics`, else in bytes.
  std::int64_t length = 0;
  bool characterSemantics = false;
  bool operator==(const ColumnFacts&) const = default;
};

// One trigger on a table.
struct TriggerFacts {
  std::string name;
  std::string firesOn;  // "BEFORE EACH ROW INSERT OR UPDATE"
  std::string status;   // "ENABLED", "DISABLED"
};

// One logged-on database session.
class DriverConnection {
 public:
  virtual ~DriverConnection() = default;
  virtual std::unique_ptr<DriverCursor> Prepare(const std::string& sql) = 0;
  // A query that reads `columns` of the one row of `table` whose ROWID is bound to :ROWID_,
  // locking that row without waiting. A row locked by another session fails with
  // EOracleError 54 ("ORA-00054: resource busy ...").
  virtual std::unique_ptr<DriverCursor> PrepareRowLock(const std::string& table,
                                                       const std::vector<std::string>& columns) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual void Savepoint(const std::string& name) = 0;
  virtual void RollbackToSavepoint(const std::string& name) = 0;
  // Ends the session normally: commits the open transaction (a failed commit throws), then
  // disconnects; in a preview it rolls back instead (see CommitMode). The connection is
  // unusable afterwards.
  virtual void LogOff() = 0;
  // Normal from LogOn on; may change while the connection lives (a confirmed preview commits
  // at LogOff what it holds).
  virtual void SetCommitMode(CommitMode mode) = 0;
  // Called from another thread while the connection may be running a statement (the one call
  // that may be): stops that statement, which then fails with EOracleError 1013 ("ORA-01013:
  // user requested cancel of current operation"), as does every later statement and commit;
  // LogOff then rolls back. For a process asked to end while a statement does not. A driver
  // that cannot stop a running statement only refuses the later ones.
  virtual void Interrupt() noexcept {}
  // Whether the transaction is still open, as far as the driver can know (TransactionState).
  virtual TransactionState Transaction() = 0;

  // The checks before a run; a driver without them throws EDatabaseError. ---------------------
  // Parses `sql` on the server without running it (no row is read or written, no bind needed):
  // a missing table or column fails with EOracleError 942 or 904, a missing privilege with 942
  // or 1031, as the statement itself would.
  virtual void Parse(const std::string& /*sql*/) { NotAvailable("parse a statement"); }
  // Parses the query PrepareRowLock would make for `table` and `columns`.
  virtual void ParseRowLock(const std::string& /*table*/,
                            const std::vector<std::string>& /*columns*/) {
    NotAvailable("parse a statement");
  }
  virtual ServerFacts Server() { NotAvailable("describe its server"); }
  // The columns of `owner`.`table` in their order, as far as this session may see them (none:
  // the table is missing or not visible to the account).
  virtual std::vector<ColumnFacts> Columns(const std::string& /*owner*/,
                                           const std::string& /*table*/) {
    NotAvailable("describe a table");
  }
  virtual std::vector<TriggerFacts> Triggers(const std::string& /*owner*/,
                                             const std::string& /*table*/) {
    NotAvailable("list the triggers of a table");
  }

 private:
  [[noreturn]] static void NotAvailable(const char* what) {
    throw EDatabaseError(std::string("This database driver cannot ") + what);
  }
};

// The error of a statement or commit stopped by DriverConnection::Interrupt.
inline constexpr int kCancelledErrorCode = 1013;
inline constexpr char kCancelledErrorText[] =
    "ORA-01013: user requested cancel of current operation";

class Driver {
 public:
  virtual ~Driver() = default;
  // Logs on to `database` (a net service alias, or what the driver maps it to).
  virtual std::unique_ptr<DriverConnection> LogOn(const std::string& username,
                                                  const std::string& password,
                                                  const std::string& database) = 0;
};

}  // namespace zarno::db
