#include "db/drivers/sqlite/SqliteSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/UnicodeCase.h"

namespace zarno::db::sqlite {
namespace {

std::string After(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  return at == std::string_view::npos ? std::string()
                                      : std::string(text.substr(at + marker.size()));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "firmen.KURZNAME" -> "TVXCS"."FIRMEN"."KURZNAME"
std::string QualifiedColumn(std::string_view tableDotColumn) {
  const auto dot = tableDotColumn.find('.');
  const std::string table = base::UpperCase(tableDotColumn.substr(0, dot));
  const std::string column = dot == std::string_view::npos
                                 ? std::string()
                                 : base::UpperCase(tableDotColumn.substr(dot + 1));
  return "\"TVXCS\".\"" + table + "\".\"" + column + "\"";
}

// The application error a trigger's RAISE without an Oracle number stands for.
constexpr int kRaisedInTrigger = 20000;

EOracleError ConstraintError(int rc, const std::string& message) {
  switch (rc) {
    case SQLITE_CONSTRAINT_NOTNULL:
      return EOracleError(1400, "ORA-01400: cannot insert NULL into (" +
                                    QualifiedColumn(After(message, "failed: ")) + ")");
    case SQLITE_CONSTRAINT_CHECK: {
      // Width constraints are named "12899:TABLE.COLUMN:WIDTH" by the schema.
      const std::string name = After(message, "failed: ");
      if (StartsWith(name, "12899:")) {
        const std::string columnAndWidth = name.substr(6);
        const auto colon = columnAndWidth.rfind(':');
        return EOracleError(12899, "ORA-12899: value too large for column " +
                                       QualifiedColumn(columnAndWidth.substr(0, colon)) +
                                       " (maximum: " + columnAndWidth.substr(colon + 1) + ")");
      }
      return EOracleError(
          2290, "ORA-02290: check constraint (TVXCS." + base::UpperCase(name) + ") violated");
    }
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
      const std::string columns = After(message, "failed: ");
      const std::string table = base::UpperCase(columns.substr(0, columns.find('.')));
      return EOracleError(1, "ORA-00001: unique constraint (TVXCS.PK_" + table + ") violated");
    }
    case SQLITE_CONSTRAINT_TRIGGER:
      // A trigger's RAISE(ABORT|FAIL|ROLLBACK, text) refuses the row, as Oracle's
      // RAISE_APPLICATION_ERROR does; a text in Oracle's form keeps its number (fromSqlite).
      return EOracleError(kRaisedInTrigger, "ORA-20000: " + message);
    default:
      return EOracleError(0, "Embedded database: " + message);
  }
}

// "no such column: foo" / "table x has no column named foo" -> ORA-00904: "FOO": invalid identifier
EOracleError InvalidIdentifier(const std::string& message) {
  std::string name = After(message, "no such column: ");
  if (name.empty()) name = After(message, "has no column named ");
  return EOracleError(904, "ORA-00904: \"" + base::UpperCase(name) + "\": invalid identifier");
}

// The number of a message in Oracle's form "ORA-nnnnn: ...", else 0.
int OracleNumberOf(std::string_view message) {
  if (message.size() < 11 || !StartsWith(message, "ORA-") || message[9] != ':') return 0;
  int number = 0;
  for (char c : message.substr(4, 5)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string UriEscaped(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace

EOracleError fromSqlite(sqlite3* db, int rc, std::string_view attempted) {
  const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // A trigger's RAISE with an Oracle text ("ORA-20001: ...") stands for that Oracle error.
  if (const int raised = OracleNumberOf(message); raised != 0) return EOracleError(raised, message);
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return EOracleError(
          54, "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    case SQLITE_CONSTRAINT:
      return ConstraintError(rc, message);
    case SQLITE_ERROR:
      if (StartsWith(message, "no such table")) {
        return EOracleError(942, "ORA-00942: table or view does not exist");
      }
      if (message.find("no such column") != std::string::npos ||
          message.find("has no column named") != std::string::npos) {
        return InvalidIdentifier(message);
      }
      if (message.find("syntax error") != std::string::npos ||
          message.find("incomplete input") != std::string::npos) {
        return EOracleError(900, "ORA-00900: invalid SQL statement");
      }
      break;
    default:
      break;
  }
  return EOracleError(0,
                      "Embedded database error while " + std::string(attempted) + ": " + message);
}

void Exec(sqlite3* db, const std::string& sql, std::string_view attempted) {
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw fromSqlite(db, rc, attempted);
}

StatementHandle PrepareStatement(sqlite3* db, const std::string& sql, std::string_view attempted) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  StatementHandle statement(raw);
  if (rc != SQLITE_OK) throw fromSqlite(db, rc, attempted);
  if (!statement) throw EOracleError(900, "ORA-00900: invalid SQL statement");
  return statement;
}

EOracleError UnknownDatabase() {
  return EOracleError(12154, "ORA-12154: TNS:could not resolve the connect identifier specified");
}

namespace {

// The tables every tenant database has, as the schema names them.
constexpr std::string_view kTenantTables[] = {"mandanten",        "benutzer", "unternehmen",
                                              "EMailUnternehmen", "firmen",   "optionen",
                                              "tvx_accounts"};

EOracleError NotATenantDatabase(const std::string& file, std::string_view why) {
  return EOracleError(0, file + " is not a tenant database: " + std::string(why));
}

// Reads the file's header and schema without writing anything (no journal mode switch, no
// database made of an empty file), so a file that is not a tenant database stays as it is.
void CheckTenantFile(const std::string& file, const std::string& uriPath,
                     std::chrono::milliseconds busyTimeout) {
  static constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::string header(kSqliteHeader.size(), '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  const std::streamsize got = in.gcount();
  if (!in && got == 0 && std::filesystem::file_size(file) == 0) {
    throw NotATenantDatabase(file, "the file is empty");
  }
  if (got != static_cast<std::streamsize>(header.size()) || header != kSqliteHeader) {
    throw NotATenantDatabase(file, "not an SQLite database file");
  }
  in.close();

  sqlite3* raw = nullptr;
  const std::string uri = "file:" + uriPath + "?mode=ro";
  const int rc =
      sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const DatabaseHandle db(raw);
  if (rc != SQLITE_OK) throw fromSqlite(db.get(), rc, "reading " + file);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout.count()));
  const auto failed = [&](int code) {
    const int primary = code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
      return NotATenantDatabase(file, "not an SQLite database file");
    }
    return fromSqlite(db.get(), code, "reading " + file);
  };
  static constexpr std::string_view kTablesSql =
      "SELECT name FROM sqlite_schema WHERE type = 'table'";
  sqlite3_stmt* rawTables = nullptr;
  const int prepared = sqlite3_prepare_v2(db.get(), kTablesSql.data(),
                                          static_cast<int>(kTablesSql.size()), &rawTables, nullptr);
  const StatementHandle tables(rawTables);
  if (prepared != SQLITE_OK) throw failed(prepared);
  std::vector<std::string> present;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(tables.get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
    if (name != nullptr) present.push_back(base::LowerCase(name));
  }
  if (stepped != SQLITE_DONE) throw failed(stepped);
  for (const std::string_view table : kTenantTables) {
    if (std::find(present.begin(), present.end(), base::LowerCase(table)) == present.end()) {
      throw NotATenantDatabase(file, "table " + std::string(table) + " missing");
    }
  }
}

// The journal mode of the attached file, lower case ("wal", "delete", ...); reading it
// changes nothing.
std::string JournalMode(sqlite3* db) {
  StatementHandle mode =
      PrepareStatement(db, "PRAGMA tvxcs.journal_mode", "reading the journal mode");
  const int rc = sqlite3_step(mode.get());
  if (rc != SQLITE_ROW) throw fromSqlite(db, rc, "reading the journal mode");
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
  return base::LowerCase(text != nullptr ? text : "");
}

}  // namespace

DatabaseHandle OpenTenantFile(const std::string& file, std::chrono::milliseconds busyTimeout) {
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) throw UnknownDatabase();
  const std::string uriPath = UriEscaped(std::filesystem::absolute(file).string());
  CheckTenantFile(file, uriPath, busyTimeout);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      ":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  DatabaseHandle db(raw);
  if (rc != SQLITE_OK) throw fromSqlite(db.get(), rc, "opening the embedded database");
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout.count()));
  // The file must exist: mode=rw never creates one. Bound, so no path can change the SQL.
  StatementHandle attach =
      PrepareStatement(db.get(), "ATTACH DATABASE ?1 AS tvxcs", "attaching " + file);
  const std::string uri = "file:" + uriPath + "?mode=rw";
  sqlite3_bind_text(attach.get(), 1, uri.c_str(), static_cast<int>(uri.size()), SQLITE_TRANSIENT);
  const int attached = sqlite3_step(attach.get());
  if (attached != SQLITE_DONE) throw fromSqlite(db.get(), attached, "attaching " + file);
  attach.reset();
  // The journal mode is the file's own: a logon never changes it (setting it is a write that
  // stays, also after a preview that rolls back). Files made by this tool are in WAL mode.
  if (JournalMode(db.get()) == "wal") {
    // In WAL mode a commit is durable against a crash of the process once it returns (the log
    // is written, not yet synced); NORMAL leaves the sync to checkpoints, so a power loss may
    // lose the last commits but never corrupts the file. A rollback journal keeps SQLite's
    // FULL, which it needs for the same promise.
    Exec(db.get(), "PRAGMA tvxcs.synchronous=NORMAL", "setting the synchronous mode");
  }
  return db;
}

}  // namespace zarno::db::sqlite
