/*
 * Answers questions about tables from SQLite's own catalogue, in the form the Oracle checks
 * expect. Columns come from the declared types, triggers from the stored CREATE TRIGGER text. The
 * reference columns take the same path: the built-in schema is created in a private in-memory
 * database, read with SchemaColumns and cached for the life of the process.
 */
#include "db/drivers/sqlite/SchemaDictionary.h"

#include <cctype>
#include <charconv>
#include <map>
#include <mutex>

#include "db/drivers/sqlite/ReferenceSchema.h"
#include "db/drivers/sqlite/SqliteSupport.h"
#include "db/drivers/sqlite/TenantSchema.h"

namespace zarno::db::sqlite {
namespace {

// Changes bytes one for one, so the result is as long as the input; FiresOn relies on that. The
// cast to unsigned char is needed because std::toupper is undefined for negative values.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ColumnText(sqlite3_stmt* statement, int index) {
  // Null for an SQL NULL, which becomes an empty string. The text is copied because SQLite's
  // pointer is valid only until the next step.
  const unsigned char* text = sqlite3_column_text(statement, index);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// "VARCHAR2(30)" -> VARCHAR2 of 30 characters (the schema's width checks count characters);
// "INTEGER" -> NUMBER, as Oracle keeps its integers.
ColumnFacts FromDeclaredType(std::string name, const std::string& declared) {
  ColumnFacts column;
  column.name = Upper(std::move(name));
  const std::string type = Upper(declared);
  // For "VARCHAR2(30)" `open` is 8: the type is the first 8 characters, and from_chars reads 30
  // and stops at the bracket. Without a bracket the whole text is the type and the length keeps
  // its default.
  const std::size_t open = type.find('(');
  column.type = type.substr(0, open);
  if (column.type == "INTEGER" || column.type == "INT") column.type = "NUMBER";
  if (open != std::string::npos) {
    std::from_chars(type.data() + open + 1, type.data() + type.size(), column.length);
    column.characterSemantics = true;
  }
  return column;
}

// "CREATE TRIGGER name BEFORE INSERT ON firmen ..." -> "BEFORE INSERT".
std::string FiresOn(const std::string& sql, const std::string& name) {
  // Positions are found in the upper-case copy and used on `sql`. With "CREATE TRIGGER trg BEFORE
  // INSERT ON firmen" and the name "trg", `start` moves from 15 to 18 and `on` is 32, which leaves
  // " BEFORE INSERT" to be trimmed. If " ON " is not found, the result is empty.
  const std::string upper = Upper(sql);
  std::size_t start = upper.find(Upper(name));
  if (start == std::string::npos) return {};
  start += name.size();
  if (start < upper.size() && upper[start] == '"') ++start;
  const std::size_t on = upper.find(" ON ", start);
  std::string text = sql.substr(start, on == std::string::npos ? 0 : on - start);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : Upper(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<ColumnFacts> SchemaColumns(sqlite3* db, const std::string& schema,
                                       const std::string& table) {
  StatementHandle info = PrepareStatement(db, "SELECT name, type FROM pragma_table_info(?1, ?2)",
                                          "reading the columns of " + table);
  sqlite3_bind_text(info.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(info.get(), 2, schema.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<ColumnFacts> columns;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
    columns.push_back(FromDeclaredType(ColumnText(info.get(), 0), ColumnText(info.get(), 1)));
  }
  if (rc != SQLITE_DONE) throw fromSqlite(db, rc, "reading the columns of " + table);
  return columns;
}

std::vector<TriggerFacts> SchemaTriggers(sqlite3* db, const std::string& schema,
                                         const std::string& table) {
  // A schema name is an identifier and cannot be bound like ?1, so it becomes part of the text and
  // must not contain a double quote.
  StatementHandle list = PrepareStatement(
      db,
      "SELECT name, sql FROM \"" + schema +
          "\".sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE ORDER BY name",
      "reading the triggers of " + table);
  sqlite3_bind_text(list.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<TriggerFacts> triggers;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
    const std::string name = ColumnText(list.get(), 0);
    // SQLite has no way to disable a trigger, so the status is fixed.
    triggers.push_back({name, FiresOn(ColumnText(list.get(), 1), name), "ENABLED"});
  }
  if (rc != SQLITE_DONE) throw fromSqlite(db, rc, "reading the triggers of " + table);
  return triggers;
}

std::vector<ColumnFacts> ReferenceTenantColumns(const std::string& table) {
  // Read once from the built-in schema, created in memory.
  static std::mutex mutex;
  static std::map<std::string, std::vector<ColumnFacts>> tables;
  const std::lock_guard lock(mutex);
  // The first caller fills the map while others wait on the mutex; later calls only look up.
  if (tables.empty()) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) throw fromSqlite(db.get(), rc, "opening the reference schema");
    Exec(db.get(), std::string(kTenantSchemaSql), "creating the reference schema");
    StatementHandle names = PrepareStatement(
        db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'", "listing the tables");
    std::vector<std::string> found;
    while (sqlite3_step(names.get()) == SQLITE_ROW) found.push_back(ColumnText(names.get(), 0));
    for (const std::string& name : found) {
      // The schema was created in the connection's own database, so it is read as "main" and not
      // tvxcs. Upper-case keys let "firmen" and "FIRMEN" find the same entry.
      tables[Upper(name)] = SchemaColumns(db.get(), "main", name);
    }
  }
  const auto found = tables.find(Upper(table));
  return found == tables.end() ? std::vector<ColumnFacts>{} : found->second;
}

}  // namespace zarno::db::sqlite
