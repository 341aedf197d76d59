// What the embedded driver and the tenant database helpers share: SQLite handles, the one
// mapping of SQLite errors to Oracle errors, and opening a tenant file as schema tvxcs.
// Internal to db/drivers/sqlite, the only folder that talks to SQLite.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "db/DatabaseError.h"

namespace zarno::db::sqlite {

struct CloseDatabase {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The Oracle error an operator would see for SQLite's result `rc` on `db` while `attempted`.
EOracleError fromSqlite(sqlite3* db, int rc, std::string_view attempted);

// Runs SQL without results (transaction control, pragmas); throws fromSqlite.
void Exec(sqlite3* db, const std::string& sql, std::string_view attempted);
StatementHandle PrepareStatement(sqlite3* db, const std::string& sql, std::string_view attempted);

// The ORA-12154 of an alias whose database cannot be found.
EOracleError UnknownDatabase();

// A connection whose main database is ":memory:" with the existing tenant file attached as
// tvxcs (never created here), in the journal mode the file has (synchronous=NORMAL in WAL
// mode), waiting `busyTimeout` for a busy file.
DatabaseHandle OpenTenantFile(const std::string& file, std::chrono::milliseconds busyTimeout);

}  // namespace zarno::db::sqlite
