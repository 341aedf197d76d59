#include "db/drivers/sqlite/EmbeddedDriver.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/UnicodeCase.h"
#include "db/KeptRowCursor.h"
#include "db/ValueText.h"
#include "db/drivers/sqlite/PasswordHash.h"
#include "db/drivers/sqlite/SchemaDictionary.h"
#include "db/drivers/sqlite/SqliteSupport.h"

namespace zarno::db::sqlite {

class EmbeddedConnection;

namespace {

EOracleError InvalidLogon() {
  return EOracleError(1017, "ORA-01017: invalid username/password; logon denied");
}

EOracleError NotAllVariablesBound() {
  return EOracleError(1008, "ORA-01008: not all variables bound");
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return std::string(bytes != nullptr ? bytes : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void RequireIdentifier(const std::string& name) {
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!valid) throw std::invalid_argument("Not a savepoint name: " + name);
}

// Checks user and password against the accounts table of the attached file.
void CheckAccount(sqlite3* db, const std::string& username, const std::string& password) {
  StatementHandle lookup = PrepareStatement(
      db, "SELECT SALT, HASH, ITERATIONS FROM tvxcs.tvx_accounts WHERE USERNAME = ?1",
      "reading the accounts");
  const std::string user = base::UpperCase(username);
  sqlite3_bind_text(lookup.get(), 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(lookup.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw fromSqlite(db, rc, "reading the accounts");
  if (rc == SQLITE_DONE || username.empty()) {
    // Spend the same work as for a known user, so timing does not tell which users exist.
    static const PasswordHash unknownUser = HashPassword("");
    VerifyPassword(password, unknownUser);
    throw InvalidLogon();
  }
  PasswordHash stored{ColumnText(lookup.get(), 0), ColumnText(lookup.get(), 1),
                      sqlite3_column_int(lookup.get(), 2)};
  if (!VerifyPassword(password, stored)) throw InvalidLogon();
}

}  // namespace

namespace {

// The read of a locked row: SQLite has no row locks, the lock is taken before the read.
std::string RowLockSql(const std::string& table, const std::vector<std::string>& columns) {
  std::string sql = "select ";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + columns[i];
  sql += " from " + table + " where ROWID = :" + kRowidBindName;
  return sql;
}

}  // namespace

// One logged-on embedded session. The write transaction begins at the first write
// (BEGIN IMMEDIATE) and stays open until Commit; reads outside it see what others committed.
class EmbeddedConnection : public DriverConnection {
 public:
  EmbeddedConnection(EmbeddedDriver& driver, DatabaseHandle db)
      : driver_(driver), db_(std::move(db)) {
    // Also stops a statement that starts just as Interrupt comes, which sqlite3_interrupt
    // alone would miss.
    sqlite3_progress_handler(db_.get(), kInterruptCheckSteps, StopWhenInterrupted, this);
  }

  std::unique_ptr<DriverCursor> Prepare(const std::string& sql) override;
  std::unique_ptr<DriverCursor> PrepareRowLock(const std::string& table,
                                               const std::vector<std::string>& columns) override;
  void Commit() override;
  void Rollback() override;
  void Savepoint(const std::string& name) override;
  void RollbackToSavepoint(const std::string& name) override;
  void LogOff() override;
  void SetCommitMode(CommitMode mode) override { mode_ = mode; }
  void Interrupt() noexcept override;
  void Parse(const std::string& sql) override {
    PrepareStatement(RequireOpen(), sql, "parsing a statement");
  }
  void ParseRowLock(const std::string& table, const std::vector<std::string>& columns) override {
    Parse(RowLockSql(table, columns));
  }
  ServerFacts Server() override;
  std::vector<ColumnFacts> Columns(const std::string& owner, const std::string& table) override;
  std::vector<TriggerFacts> Triggers(const std::string& owner, const std::string& table) override;
  // The write transaction this connection began has gone when SQLite is back in autocommit
  // without our Commit or Rollback: a trigger's RAISE(ROLLBACK), or an error after which SQLite
  // rolls back by itself (a full disk, an I/O error, a failed COMMIT).
  TransactionState Transaction() override {
    if (!db_) return afterLogOff_;
    return transactionBegun_ && !Writing() ? TransactionState::RolledBack : TransactionState::Open;
  }

  sqlite3* Db() { return RequireOpen(); }
  // Throws the ORA-01013 of a connection that Interrupt stopped.
  void RefuseIfInterrupted() const;
  bool Interrupted() const { return interrupted_.load(); }
  // Begins the write transaction unless it is open; `wait` false fails at once with ORA-00054
  // when another session writes.
  void BeginWrite(bool wait);
  void LockRow();

 private:
  sqlite3* RequireOpen() {
    if (!db_) throw std::logic_error("The embedded connection has been logged off");
    return db_.get();
  }
  bool Writing() { return sqlite3_get_autocommit(RequireOpen()) == 0; }
  void TransactionEnded() {
    transactionBegun_ = false;
    pendingSavepoints_.clear();
    savepointOpeningTransaction_.clear();
  }
  // Runs a transaction-control statement, prepared once per connection into `slot`.
  void Control(StatementHandle& slot, std::string_view sql, std::string_view attempted);
  // The same for a statement on a savepoint: `prefix` + name.
  void SavepointControl(std::map<std::string, StatementHandle, std::less<>>& slots,
                        std::string_view prefix, const std::string& name,
                        std::string_view attempted);

  static constexpr int kInterruptCheckSteps = 1000;  // virtual machine steps
  static int StopWhenInterrupted(void* connection) {
    return static_cast<EmbeddedConnection*>(connection)->interrupted_.load() ? 1 : 0;
  }

  EmbeddedDriver& driver_;
  std::atomic<bool> interrupted_ = false;
  std::mutex interruptLock_;  // db_ goes at LogOff while Interrupt may use it
  DatabaseHandle db_;
  // Declared after db_, so they are finalized before the database closes.
  StatementHandle begin_, commit_, rollback_;
  std::map<std::string, StatementHandle, std::less<>> savepoints_, rollbacksTo_;
  // Savepoints set while no transaction was open: SQLite would begin a deferred transaction,
  // so they are set when the write transaction begins.
  std::vector<std::string> pendingSavepoints_;
  // Rolling back to this one ends the transaction, which also drops its lock.
  std::string savepointOpeningTransaction_;
  CommitMode mode_ = CommitMode::Normal;
  bool transactionBegun_ = false;  // BeginWrite began it; Commit, Rollback or LogOff ends it
  // What became of the open work at LogOff: rolled back unless its commit succeeded.
  TransactionState afterLogOff_ = TransactionState::RolledBack;
};

namespace {

// Rows are read to the end at Execute and kept, so a column's value is handed over, not copied.
class EmbeddedCursor : public DriverCursor, private KeptRowCursor {
 public:
  EmbeddedCursor(EmbeddedConnection& connection, StatementHandle statement)
      : connection_(connection), statement_(std::move(statement)) {
    sqlite3_stmt* s = statement_.get();
    const int parameters = sqlite3_bind_parameter_count(s);
    for (int i = 1; i <= parameters; ++i) {
      const char* name = sqlite3_bind_parameter_name(s, i);
      parameterNames_.push_back(name != nullptr ? base::UpperCase(std::string(name).substr(1))
                                                : "");
    }
    variableOfParameter_.assign(parameterNames_.size(), kUnknown);
    boundTexts_.resize(parameterNames_.size());
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      columnNames_.push_back(base::UpperCase(sqlite3_column_name(s, i)));
      rowidColumns_.push_back(columnNames_.back() == "ROWID");
    }
    readOnly_ = sqlite3_stmt_readonly(s) != 0;
  }

  void Bind(const std::vector<BindVariable>& variables) override {
    sqlite3_stmt* s = statement_.get();
    ResetIfStepped();
    for (std::size_t i = 0; i < parameterNames_.size(); ++i) {
      const Value& value = variables[VariableOf(i, variables)].value;
      const int index = static_cast<int>(i) + 1;
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(s, index, *integer);
      } else if (const auto* number = std::get_if<double>(&value)) {
        sqlite3_bind_double(s, index, *number);
      } else if (const auto* text = std::get_if<std::string>(&value); text && !text->empty()) {
        // The cursor keeps its own copy until the next Bind, so SQLite need not make one.
        std::string& bound = boundTexts_[i];
        bound.assign(*text);
        sqlite3_bind_text(s, index, bound.data(), static_cast<int>(bound.size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_null(s, index);  // an empty text is NULL, as in Oracle
      }
    }
  }

  void Execute() override {
    sqlite3_stmt* s = statement_.get();
    sqlite3* db = connection_.Db();
    connection_.RefuseIfInterrupted();
    ResetIfStepped();
    rowCount_ = 0;
    position_ = 0;
    rowsAffected_ = 0;
    if (!readOnly_) connection_.BeginWrite(true);
    // Rows are read to the end at once, so no read snapshot outlives the statement.
    stepped_ = true;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (rowCount_ == rows_.size()) rows_.emplace_back();
      ReadCurrentRow(rows_[rowCount_++]);
    }
    if (rc != SQLITE_DONE) {
      EOracleError error = (rc & 0xff) == SQLITE_INTERRUPT || connection_.Interrupted()
                               ? EOracleError(kCancelledErrorCode, kCancelledErrorText)
                               : fromSqlite(db, rc, "running a statement");
      ResetIfStepped();
      rowCount_ = 0;
      throw error;
    }
    if (!readOnly_) rowsAffected_ = sqlite3_changes64(db);
    ResetIfStepped();
  }

  bool Fetch() override {
    if (position_ >= rowCount_) return false;
    // The row read before goes back to the buffers the next Execute fills.
    current_.swap(rows_[position_++]);
    onRow_ = true;
    return true;
  }

  std::vector<std::string> ColumnNames() const override { return columnNames_; }
  Value Column(std::size_t index) const override {
    return onRow_ && index < current_.size() ? current_[index] : Value{};
  }
  KeptRowCursor* AsKeptRowCursor() noexcept override { return this; }

  std::int64_t RowsAffected() const override { return rowsAffected_; }

  void Close() override {
    rowCount_ = 0;
    position_ = 0;
    onRow_ = false;  // the row's buffers stay for the next Execute
    // Buffers of a few rows are kept for the next Execute; a long result is given back.
    if (rows_.size() > kKeptRows) {
      rows_.clear();
      rows_.shrink_to_fit();
    }
  }

 private:
  void MoveColumn(std::size_t index, Value& out) override {
    if (onRow_ && index < current_.size()) {
      SwapValues(out, current_[index]);
    } else {
      out = std::monostate{};
    }
  }
  bool HasColumnNames(const std::vector<std::string>& names) const override {
    return names == columnNames_;
  }

  bool ColumnNamesFixed() const noexcept override { return true; }

  // A statement is reset after every execution; resetting it again before the next bind or
  // execution would only cost SQLite's call.
  void ResetIfStepped() {
    if (!stepped_) return;
    sqlite3_reset(statement_.get());
    stepped_ = false;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  static constexpr std::size_t kKeptRows = 16;

  // The variable bound to parameter `parameter`; the match found last is tried first, since a
  // statement binds the same variables every time.
  std::size_t VariableOf(std::size_t parameter, const std::vector<BindVariable>& variables) {
    std::size_t& known = variableOfParameter_[parameter];
    if (known < variables.size() && variables[known].name == parameterNames_[parameter]) {
      return known;
    }
    const auto found = std::find_if(variables.begin(), variables.end(), [&](const auto& v) {
      return v.name == parameterNames_[parameter];
    });
    if (found == variables.end()) throw NotAllVariablesBound();
    known = static_cast<std::size_t>(found - variables.begin());
    return known;
  }

  // Reads the statement's current row into `row`, reusing the texts it holds.
  void ReadCurrentRow(std::vector<Value>& row) const {
    sqlite3_stmt* s = statement_.get();
    row.resize(columnNames_.size());
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
      const int column = static_cast<int>(i);
      Value& value = row[i];
      switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
          if (rowidColumns_[i]) {
            char digits[24];
            const auto end =
                std::to_chars(digits, digits + sizeof digits,
                              static_cast<std::int64_t>(sqlite3_column_int64(s, column)));
            AssignText(value, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
          } else {
            value = static_cast<std::int64_t>(sqlite3_column_int64(s, column));
          }
          break;
        case SQLITE_FLOAT:
          value = sqlite3_column_double(s, column);
          break;
        case SQLITE_NULL:
          value = std::monostate{};
          break;
        default: {
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
          const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
          if (bytes == nullptr || size == 0) {
            value = std::monostate{};
          } else {
            AssignText(value, std::string_view(bytes, size));
          }
        }
      }
    }
  }

  EmbeddedConnection& connection_;
  // Texts bound to the parameters, by index - 1; declared before statement_, so they outlive it.
  std::vector<std::string> boundTexts_;
  StatementHandle statement_;
  std::vector<std::string> parameterNames_;  // by index - 1, upper case without the colon
  std::vector<std::size_t> variableOfParameter_;
  std::vector<std::string> columnNames_;
  std::vector<bool> rowidColumns_;
  bool readOnly_ = true;
  bool stepped_ = false;                  // stepped since the last reset
  std::vector<std::vector<Value>> rows_;  // the first rowCount_ hold the result
  std::size_t rowCount_ = 0;
  std::size_t position_ = 0;
  std::vector<Value> current_;
  bool onRow_ = false;  // current_ holds the row Fetch moved to
  std::int64_t rowsAffected_ = 0;
};

// Reads one row by ROWID after taking the lock: SQLite's lock is the write lock of the whole
// file, taken without waiting.
class RowLockCursor : public DriverCursor {
 public:
  RowLockCursor(EmbeddedConnection& connection, std::unique_ptr<DriverCursor> read)
      : connection_(connection), read_(std::move(read)) {}
  void Bind(const std::vector<BindVariable>& variables) override { read_->Bind(variables); }
  void Execute() override {
    connection_.LockRow();
    read_->Execute();
  }
  bool Fetch() override { return read_->Fetch(); }
  std::vector<std::string> ColumnNames() const override { return read_->ColumnNames(); }
  Value Column(std::size_t index) const override { return read_->Column(index); }
  // The rows are the read cursor's.
  KeptRowCursor* AsKeptRowCursor() noexcept override { return read_->AsKeptRowCursor(); }
  std::int64_t RowsAffected() const override { return read_->RowsAffected(); }
  void Close() override { read_->Close(); }

 private:
  EmbeddedConnection& connection_;
  std::unique_ptr<DriverCursor> read_;
};

}  // namespace

std::unique_ptr<DriverCursor> EmbeddedConnection::Prepare(const std::string& sql) {
  StatementHandle statement = PrepareStatement(RequireOpen(), sql, "preparing a statement");
  ++driver_.prepareCount_;
  return std::make_unique<EmbeddedCursor>(*this, std::move(statement));
}

std::unique_ptr<DriverCursor> EmbeddedConnection::PrepareRowLock(
    const std::string& table, const std::vector<std::string>& columns) {
  return std::make_unique<RowLockCursor>(*this, Prepare(RowLockSql(table, columns)));
}

namespace {

// The tenant file is attached as schema tvxcs; no other owner has tables here.
bool IsTenantSchema(const std::string& owner) {
  return base::UpperCase(owner) == "TVXCS";
}

}  // namespace

ServerFacts EmbeddedConnection::Server() {
  ServerFacts facts;
  facts.version = std::string("SQLite ") + sqlite3_libversion();
  StatementHandle encoding =
      PrepareStatement(RequireOpen(), "PRAGMA tvxcs.encoding", "reading the encoding");
  if (sqlite3_step(encoding.get()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(encoding.get(), 0);
    if (text != nullptr) facts.characterSet = reinterpret_cast<const char*>(text);
  }
  return facts;
}

std::vector<ColumnFacts> EmbeddedConnection::Columns(const std::string& owner,
                                                     const std::string& table) {
  if (!IsTenantSchema(owner)) return {};
  return SchemaColumns(RequireOpen(), "tvxcs", table);
}

std::vector<TriggerFacts> EmbeddedConnection::Triggers(const std::string& owner,
                                                       const std::string& table) {
  if (!IsTenantSchema(owner)) return {};
  return SchemaTriggers(RequireOpen(), "tvxcs", table);
}

void EmbeddedConnection::BeginWrite(bool wait) {
  sqlite3* db = RequireOpen();
  if (Writing()) return;
  if (!wait) sqlite3_busy_timeout(db, 0);
  try {
    Control(begin_, "BEGIN IMMEDIATE", "beginning the write transaction");
  } catch (...) {
    if (!wait) sqlite3_busy_timeout(db, static_cast<int>(driver_.options_.busyTimeout.count()));
    throw;
  }
  if (!wait) sqlite3_busy_timeout(db, static_cast<int>(driver_.options_.busyTimeout.count()));
  transactionBegun_ = true;
  std::vector<std::string> pending = std::move(pendingSavepoints_);
  pendingSavepoints_.clear();
  for (const std::string& name : pending) {
    SavepointControl(savepoints_, "SAVEPOINT ", name, "setting a savepoint");
    if (savepointOpeningTransaction_.empty()) savepointOpeningTransaction_ = name;
  }
}

void EmbeddedConnection::Control(StatementHandle& slot, std::string_view sql,
                                 std::string_view attempted) {
  sqlite3* db = RequireOpen();
  if (!slot) slot = PrepareStatement(db, std::string(sql), attempted);
  const int rc = sqlite3_step(slot.get());
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    EOracleError error = fromSqlite(db, rc, attempted);
    sqlite3_reset(slot.get());
    throw error;
  }
  sqlite3_reset(slot.get());
}

void EmbeddedConnection::SavepointControl(
    std::map<std::string, StatementHandle, std::less<>>& slots, std::string_view prefix,
    const std::string& name, std::string_view attempted) {
  auto found = slots.find(name);
  if (found == slots.end()) {
    StatementHandle prepared =
        PrepareStatement(RequireOpen(), std::string(prefix) + name, attempted);
    found = slots.emplace(name, std::move(prepared)).first;
  }
  Control(found->second, {}, attempted);
}

void EmbeddedConnection::LockRow() {
  if (driver_.beforeRowLock_) driver_.beforeRowLock_(*this);
  if (driver_.simulateLockedRows_) throw fromSqlite(nullptr, SQLITE_BUSY, "locking a row");
  BeginWrite(false);
}

void EmbeddedConnection::Interrupt() noexcept {
  const std::lock_guard guard(interruptLock_);
  interrupted_ = true;
  if (db_) sqlite3_interrupt(db_.get());
}

void EmbeddedConnection::RefuseIfInterrupted() const {
  if (interrupted_.load()) throw EOracleError(kCancelledErrorCode, kCancelledErrorText);
}

void EmbeddedConnection::Commit() {
  RefuseIfInterrupted();
  if (mode_ == CommitMode::Preview) {
    // The transaction stays open, but the savepoints set so far end as at a commit: rolling
    // back to a later savepoint of the same name must not end the whole transaction.
    pendingSavepoints_.clear();
    savepointOpeningTransaction_.clear();
    return;
  }
  if (Writing()) Control(commit_, "COMMIT", "committing");
  TransactionEnded();
}

void EmbeddedConnection::Rollback() {
  // Rolling back is what an interrupted session may still do.
  if (Interrupted()) sqlite3_progress_handler(RequireOpen(), 0, nullptr, nullptr);
  if (Writing()) Control(rollback_, "ROLLBACK", "rolling back");
  TransactionEnded();
}

void EmbeddedConnection::Savepoint(const std::string& name) {
  RequireIdentifier(name);
  if (Writing()) {
    SavepointControl(savepoints_, "SAVEPOINT ", name, "setting a savepoint");
  } else {
    pendingSavepoints_.push_back(name);
  }
}

void EmbeddedConnection::RollbackToSavepoint(const std::string& name) {
  RequireIdentifier(name);
  const auto pending = std::find(pendingSavepoints_.begin(), pendingSavepoints_.end(), name);
  if (pending != pendingSavepoints_.end()) {
    pendingSavepoints_.erase(pending, pendingSavepoints_.end());
    return;
  }
  if (!Writing()) return;
  if (name == savepointOpeningTransaction_) {
    Rollback();
  } else {
    SavepointControl(rollbacksTo_, "ROLLBACK TO ", name, "rolling back to a savepoint");
  }
}

void EmbeddedConnection::LogOff() {
  begin_.reset();
  commit_.reset();
  rollback_.reset();
  savepoints_.clear();
  rollbacksTo_.clear();
  DatabaseHandle ending;
  {
    const std::lock_guard guard(interruptLock_);
    ending = std::move(db_);
  }
  if (!ending) return;
  const bool open = sqlite3_get_autocommit(ending.get()) == 0;
  const bool lost = transactionBegun_ && !open;
  TransactionEnded();
  // Closing the file without a commit rolls back, also when the commit or rollback fails. An
  // interrupted session keeps nothing of what it had pending.
  afterLogOff_ = TransactionState::RolledBack;
  const bool rollBack = mode_ == CommitMode::Preview || Interrupted();
  if (open) {
    if (Interrupted()) sqlite3_progress_handler(ending.get(), 0, nullptr, nullptr);
    Exec(ending.get(), rollBack ? "ROLLBACK" : "COMMIT",
         mode_ == CommitMode::Preview ? "rolling back the preview"
         : rollBack                   ? "rolling back the interrupted session"
                                      : "committing at log off");
  }
  if (!rollBack && !lost) afterLogOff_ = TransactionState::Committed;
}

std::unique_ptr<DriverConnection> EmbeddedDriver::LogOn(const std::string& username,
                                                        const std::string& password,
                                                        const std::string& database) {
  DatabaseHandle db = OpenTenantFile(database, options_.busyTimeout);
  CheckAccount(db.get(), username, password);
  return std::make_unique<EmbeddedConnection>(*this, std::move(db));
}

}  // namespace zarno::db::sqlite
