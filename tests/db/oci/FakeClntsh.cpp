// A scripted stand-in for the Oracle client library (libclntsh.so), built by the tests because no
// Oracle client is installed here. It answers the OCI calls the driver makes from a script the
// tests set through the fake_oci_* functions (reached with dlsym), keeps a journal of what
// reached it, counts live handles and notes misuse (a statement released after its session
// ended, a handle freed while still attached, a statement text gone before its statement, ...)
// in the journal as "misuse: ..." lines. It counts the calls that are round trips to a real
// server, delays each by what the test sets, and can keep the tables of a run in memory.
//
// Where the real client's behaviour is known from its documentation and from mature drivers, the
// fake follows it: ROWID describes as type 104; a session is used only once it is set as the
// service context's session attribute; a DML statement that changes no row succeeds with a row
// count of 0, and "no data" from execute means ORA-01403 raised inside PL/SQL; a failed prepare
// hands back no statement to release; writes stay pending until commit or rollback, and ending
// a session commits what is pending.
//
// Built with FAKE_CLNTSH_WITHOUT_TRANS_ROLLBACK it lacks OCITransRollback, with
// FAKE_CLNTSH_WITHOUT_12_1 it lacks the functions that came with client 12.1 (as an 11.2 client
// does), with FAKE_CLNTSH_WITHOUT_BREAK it lacks OCIBreak, and with FAKE_CLNTSH_NEEDS_LIBAIO it
// depends on libaio.so.1, as Instant Client does.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeSchema.h"

#ifdef FAKE_CLNTSH_NEEDS_LIBAIO
extern "C" void fake_libaio_marker();
#endif

namespace {

using ub2 = std::uint16_t;
using ub4 = std::uint32_t;
using sb2 = std::int16_t;
using sb4 = std::int32_t;
using sb8 = std::int64_t;
using sword = int;

constexpr sword kSuccess = 0;
constexpr sword kSuccessWithInfo = 1;
constexpr sword kNoData = 100;
constexpr sword kError = -1;
constexpr sword kInvalidHandle = -2;

constexpr ub4 kEnv = 1, kErr = 2, kSvc = 3, kStmt = 4, kServer = 8, kSession = 9, kParam = 53;
constexpr ub4 kDescribeOnly = 0x10;
constexpr ub4 kParseOnly = 0x100;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ContainsNoCase(const std::string& text, const std::string& fragment) {
  return Upper(text).find(Upper(fragment)) != std::string::npos;
}

struct ColumnSpec {
  std::string name;
  ub2 type = 1;
  ub2 size = 0;
  unsigned char charsetForm = 1;  // 2: national character set
};

struct Query {
  std::string fragment;
  std::vector<ColumnSpec> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
};

struct Failure {
  std::string where;
  int code = 0;
  std::string message;
};

struct Bind {
  void* data = nullptr;
  sb8 size = 0;
  ub2 type = 0;
  sb2* indicator = nullptr;
};

struct Define {
  void* data = nullptr;
  sb8 size = 0;
  ub2 type = 0;
  sb2* indicator = nullptr;
  ub4* length = nullptr;
  ub2* returnCode = nullptr;
};

struct Handle {
  ub4 type = 0;
  // Error and environment handles: the last error.
  int errorCode = 0;
  std::string errorText;
  // Server.
  bool attached = false;
  // Service context.
  Handle* server = nullptr;
  Handle* session = nullptr;
  // Session.
  std::string username;
  std::string password;
  bool begun = false;
  bool dateFormatSet = false;
  std::vector<std::string> pending;               // writes not yet committed
  std::vector<std::function<void()>> undo;        // beside `pending`: what takes each back
  std::map<std::string, std::size_t> savepoints;  // name -> size of `pending` when set
  // Statement.
  Handle* service = nullptr;
  std::string sql;
  const unsigned char* text = nullptr;  // the caller's text, which must outlive the statement
  std::set<std::string> placeholders;
  std::map<std::string, Bind> binds;
  std::map<ub4, Define> defines;
  const Query* query = nullptr;
  std::unique_ptr<Query> tableQuery;  // the answer of a kept table (fake_oci_keep_table)
  std::size_t nextRow = 0;
  bool executed = false;
  ub4 rowCount = 0;
  // The client's prefetch buffer: rows it holds that no fetch has taken yet, and whether the
  // server said with them that no more follow.
  ub4 prefetchRows = 1;  // OCI_ATTR_PREFETCH_ROWS, the client's default
  std::size_t buffered = 0;
  bool endKnown = false;
  // Parameter descriptor.
  ColumnSpec column;
};

struct State {
  std::vector<std::unique_ptr<Query>> queries;
  std::vector<Failure> failures;
  std::map<std::string, int> rowsAffected;
  std::vector<std::string> journal;
  std::string journalText;
  std::vector<std::string> committed;  // the writes every commit made permanent, in order
  std::string committedText;
  std::set<Handle*> live;
};

State& TheState() {
  static State state;
  return state;
}

void Note(const std::string& line) {
  TheState().journal.push_back(line);
}

Handle* NewHandle(ub4 type) {
  auto* handle = new Handle();
  handle->type = type;
  TheState().live.insert(handle);
  return handle;
}

bool IsLive(const void* handle) {
  return TheState().live.count(static_cast<Handle*>(const_cast<void*>(handle))) != 0;
}

void DeleteHandle(Handle* handle) {
  TheState().live.erase(handle);
  delete handle;
}

const Failure* FailureAt(const std::string& where) {
  for (const Failure& failure : TheState().failures) {
    if (failure.where == where) return &failure;
  }
  return nullptr;
}

const Failure* FailureForSql(const std::string& prefix, const std::string& sql) {
  for (const Failure& failure : TheState().failures) {
    if (failure.where.rfind(prefix, 0) == 0 &&
        ContainsNoCase(sql, failure.where.substr(prefix.size()))) {
      return &failure;
    }
  }
  return nullptr;
}

sword Fail(void* errorHandle, int code, const std::string& message) {
  if (IsLive(errorHandle)) {
    auto* handle = static_cast<Handle*>(errorHandle);
    handle->errorCode = code;
    handle->errorText = message;
  }
  return kError;
}

sword Fail(void* errorHandle, const Failure& failure) {
  return Fail(errorHandle, failure.code, failure.message);
}

std::set<std::string> Placeholders(const std::string& sql) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] != ':') continue;
    std::size_t end = i + 1;
    while (end < sql.size() &&
           (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) {
      ++end;
    }
    if (end > i + 1) names.insert(Upper(sql.substr(i + 1, end - i - 1)));
    i = end - 1;
  }
  return names;
}

ub2 StatementType(const std::string& sql) {
  std::size_t start = sql.find_first_not_of(" \t\r\n");
  const std::string head = Upper(sql.substr(start == std::string::npos ? 0 : start, 6));
  if (head == "SELECT") return 1;
  if (head == "UPDATE") return 2;
  if (head == "DELETE") return 3;
  if (head == "INSERT") return 4;
  return 7;
}

const Query* FindQuery(const std::string& sql) {
  for (const auto& query : TheState().queries) {
    if (ContainsNoCase(sql, query->fragment)) return query.get();
  }
  return nullptr;
}

std::string DescribeBind(const Bind& bind) {
  if (bind.indicator != nullptr && *bind.indicator == -1) return "NULL";
  switch (bind.type) {
    case 1:
      return "str:" +
             std::string(static_cast<const char*>(bind.data), static_cast<std::size_t>(bind.size));
    case 3:
      if (bind.size == 8)
        return "int:" + std::to_string(*static_cast<const std::int64_t*>(bind.data));
      if (bind.size == 4)
        return "int:" + std::to_string(*static_cast<const std::int32_t*>(bind.data));
      break;
    case 4:
      if (bind.size == 8) {
        std::ostringstream out;
        out << "float:" << *static_cast<const double*>(bind.data);
        return out.str();
      }
      break;
    default:
      break;
  }
  return "dty" + std::to_string(bind.type) + "/" + std::to_string(bind.size);
}

// Oracle's default rendering of a DATE when the session did not set a format.
std::string DefaultDateText(const std::string& isoDate) {
  static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (isoDate.size() < 10) return isoDate;
  const int month = std::stoi(isoDate.substr(5, 2));
  return isoDate.substr(8, 2) + "-" + months[(month + 11) % 12] + "-" + isoDate.substr(2, 2);
}

// The types a scripted column may have besides VARCHAR2(n), as the real client describes them.
struct TypeSpec {
  const char* name;
  ub2 code;
  ub2 size;
  unsigned char charsetForm;
};
constexpr TypeSpec kTypes[] = {
    {"NUMBER", 2, 22, 1},   {"DATE", 12, 7, 1},    {"ROWID", 104, 10, 1},  {"CLOB", 112, 86, 1},
    {"NCLOB", 112, 86, 2},  {"BLOB", 113, 86, 1},  {"BFILE", 114, 530, 1}, {"LONG", 8, 0, 1},
    {"LONG RAW", 24, 0, 1}, {"OBJECT", 108, 0, 1}, {"REF", 110, 0, 1},     {"JSON", 119, 0, 1},
    {"VECTOR", 127, 0, 1},
};

std::vector<ColumnSpec> ParseColumns(const std::string& spec) {
  std::vector<ColumnSpec> columns;
  std::stringstream stream(spec);
  std::string item;
  while (std::getline(stream, item, ',')) {
    ColumnSpec column;
    const auto colon = item.find(':');
    column.name = item.substr(0, colon);
    const std::string type = colon == std::string::npos ? "VARCHAR2(30)" : item.substr(colon + 1);
    if (type.rfind("VARCHAR2(", 0) == 0) {
      column.type = 1;
      column.size = static_cast<ub2>(std::stoi(type.substr(9)));
    }
    for (const TypeSpec& known : kTypes) {
      if (type == known.name) {
        column.type = known.code;
        column.size = known.size;
        column.charsetForm = known.charsetForm;
      }
    }
    columns.push_back(column);
  }
  return columns;
}

bool IsWrite(const std::string& sql) {
  const ub2 type = StatementType(sql);
  return type == 2 || type == 3 || type == 4;
}

// A word of `sql` after `prefix` ("SAVEPOINT X" -> "X"), upper case; empty when `sql` does not
// begin with the prefix.
std::string NameAfter(const std::string& sql, const std::string& prefix) {
  const std::string upper = Upper(sql);
  if (upper.rfind(prefix, 0) != 0) return {};
  return upper.substr(prefix.size());
}

// A write made pending, with what takes it back (nothing for a write no kept table holds).
void AddPending(Handle& session, const std::string& line, std::function<void()> undo = {}) {
  session.pending.push_back(line);
  session.undo.push_back(std::move(undo));
}

// Takes back the pending writes after the first `size`, the last first.
void TruncatePending(Handle& session, std::size_t size) {
  while (session.pending.size() > size) {
    if (session.undo.back()) session.undo.back()();
    session.pending.pop_back();
    session.undo.pop_back();
  }
}

// What a transaction statement does to the session's pending writes; false when `sql` is none.
bool ApplyTransactionStatement(Handle& session, const std::string& sql, void* error,
                               sword& status) {
  status = kSuccess;
  if (const std::string name = NameAfter(sql, "ROLLBACK TO SAVEPOINT "); !name.empty()) {
    const auto found = session.savepoints.find(name);
    if (found == session.savepoints.end()) {
      status = Fail(error, 1086, "ORA-01086: savepoint '" + name + "' never established");
      return true;
    }
    TruncatePending(session, found->second);
    return true;
  }
  if (const std::string name = NameAfter(sql, "SAVEPOINT "); !name.empty()) {
    session.savepoints[name] = session.pending.size();
    return true;
  }
  return false;
}

void CommitPending(Handle& session) {
  State& state = TheState();
  state.committed.insert(state.committed.end(), session.pending.begin(), session.pending.end());
  session.pending.clear();
  session.undo.clear();
  session.savepoints.clear();
}

void DropPending(Handle& session) {
  TruncatePending(session, 0);
  session.savepoints.clear();
}

// A blocking execute ("block:<fragment>") waits here until OCIBreak names its service context,
// the one call another thread makes into the fake while that execute runs.
struct Breaks {
  std::mutex mutex;
  std::condition_variable arrived;
  std::set<void*> services;
  std::atomic<int> blocked = 0;
};
Breaks& TheBreaks() {
  static Breaks breaks;
  return breaks;
}

// The address a failed prepare leaves in the caller's out parameter: no handle of the fake, so
// a driver that releases it anyway is noted.
Handle& NotAHandle() {
  static Handle none;
  return none;
}

// --- Round trips -------------------------------------------------------------------------------

// Every call a real client answers only after a message to the server and its reply is counted
// here by kind ("attach", "logon", "parse", "execute", "describe", "fetch", "cancel", "commit",
// "rollback", "ping", "version", "break", "logoff", "detach") and takes as long as the delay
// the test set. What the client answers by itself (a prepare, a bind, a define, an attribute,
// a fetch from its prefetch buffer) is no round trip.
struct RoundTrips {
  std::mutex mutex;  // OCIBreak comes from another thread
  std::map<std::string, int> counts;
  std::chrono::microseconds delay{0};
};
RoundTrips& TheRoundTrips() {
  static RoundTrips trips;
  return trips;
}

void RoundTrip(const char* kind) {
  RoundTrips& trips = TheRoundTrips();
  std::chrono::microseconds delay{0};
  {
    const std::lock_guard lock(trips.mutex);
    ++trips.counts[kind];
    delay = trips.delay;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

// Takes rows of an executed query into the client's buffer, as one round trip brings them: up
// to `wanted`, and with fewer than wanted the server's word that the rows have ended.
void BufferRows(Handle& stmt, std::size_t wanted) {
  const std::size_t left = stmt.query->rows.size() - stmt.nextRow;
  stmt.buffered = std::min(wanted, left);
  stmt.endKnown = stmt.buffered < wanted;
}

// --- Kept tables -------------------------------------------------------------------------------

// A table the fake keeps in memory (fake_oci_keep_table), so that a whole run can insert rows
// and a second run find, read again, lock and update them. It answers the plain statements the
// access layer makes: "select <columns | *| t.* | t.ROWID, ...> from <table> [where <column> =
// :<variable> [and ...]] [for update nowait]", "insert into <table> (<columns>) values
// (<variables>)" and "update <table> set <column> = :<variable>, ... where ...". Anything else
// on a kept table fails with ORA-00900, so a test cannot pass on a statement it never checked.
struct KeptRow {
  std::string rowid;
  std::vector<std::optional<std::string>> cells;
};

struct KeptTable {
  std::string name;  // upper case, "TVXCS.FIRMEN"
  std::vector<ColumnSpec> columns;
  std::vector<KeptRow> rows;
};

std::vector<KeptTable>& TheTables() {
  static std::vector<KeptTable> tables;
  return tables;
}

// The SQL text as words: names (upper case, dots kept), variables (":NAME"), and each other
// character that is no blank on its own.
std::vector<std::string> Words(const std::string& sql) {
  std::vector<std::string> words;
  const auto isNameCharacter = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           c == '.';
  };
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (isNameCharacter(c) || c == ':') {
      std::size_t end = i + 1;
      while (end < sql.size() && isNameCharacter(sql[end])) ++end;
      words.push_back(Upper(sql.substr(i, end - i)));
      i = end;
    } else {
      words.emplace_back(1, c);
      ++i;
    }
  }
  return words;
}

KeptTable* FindTable(const std::string& name) {
  for (KeptTable& table : TheTables()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

// The kept table a statement is on, or null.
KeptTable* TableOfStatement(const std::vector<std::string>& words) {
  if (words.empty()) return nullptr;
  std::size_t at = 0;
  if (words[0] == "SELECT" || words[0] == "DELETE") {
    while (at < words.size() && words[at] != "FROM") ++at;
    ++at;
  } else if (words[0] == "INSERT") {
    at = 2;
  } else if (words[0] == "UPDATE") {
    at = 1;
  }
  return at > 0 && at < words.size() ? FindTable(words[at]) : nullptr;
}

// A bound value as the text a table keeps; nullopt for NULL.
std::optional<std::string> BoundText(const Bind& bind) {
  if (bind.indicator != nullptr && *bind.indicator == -1) return std::nullopt;
  if (bind.type == 3 && bind.size == 8) {
    return std::to_string(*static_cast<const std::int64_t*>(bind.data));
  }
  if (bind.type == 4 && bind.size == 8) {
    const double number = *static_cast<const double*>(bind.data);
    std::ostringstream out;
    out.precision(17);
    out << number;
    return out.str();
  }
  return std::string(static_cast<const char*>(bind.data), static_cast<std::size_t>(bind.size));
}

// Equal as Oracle compares a column with a variable: numbers by value, texts as they are;
// NULL equals nothing.
bool SameCell(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return false;
  if (*a == *b) return true;
  try {
    std::size_t usedA = 0, usedB = 0;
    const double x = std::stod(*a, &usedA);
    const double y = std::stod(*b, &usedB);
    return usedA == a->size() && usedB == b->size() && x == y;
  } catch (...) {
    return false;
  }
}

// What a kept table's statement fails with.
struct OracleFailure {
  int code;
  std::string text;
};

class KeptStatement {
 public:
  KeptStatement(KeptTable& table, const std::vector<std::string>& words, const Handle& stmt)
      : table_(table), words_(words), stmt_(stmt) {}

  // The statement's effect; an Oracle error's code and text in `errorCode` / `errorText`.
  bool Run(Handle& session, const std::string& line, bool describeOnly, Handle& out) {
    try {
      if (words_[0] == "SELECT") {
        Select(describeOnly, out);
      } else if (words_[0] == "INSERT") {
        Insert(session, line, out);
      } else if (words_[0] == "UPDATE") {
        Update(session, line, out);
      } else {
        Unsupported();
      }
      return true;
    } catch (const OracleFailure& error) {
      errorCode = error.code;
      errorText = error.text;
      return false;
    }
  }
  int errorCode = 0;
  std::string errorText;

 private:
  [[noreturn]] void Unsupported() const {
    throw OracleFailure{900, "ORA-00900: invalid SQL statement (the fake's kept table " +
                                 table_.name + " does not answer: " + stmt_.sql + ")"};
  }

  const std::string& Word(std::size_t at) const {
    static const std::string none;
    return at < words_.size() ? words_[at] : none;
  }

  void Expect(std::size_t at, const std::string& word) const {
    if (Word(at) != word) Unsupported();
  }

  // The position of a column, or -1 for ROWID.
  int ColumnIndex(std::string name) const {
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name == "ROWID") return -1;
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
      if (table_.columns[i].name == name) return static_cast<int>(i);
    }
    throw OracleFailure{904, "ORA-00904: \"" + name + "\": invalid identifier"};
  }

  std::optional<std::string> Variable(const std::string& word) const {
    if (word.size() < 2 || word[0] != ':') Unsupported();
    const auto found = stmt_.binds.find(word);
    if (found == stmt_.binds.end()) {
      throw OracleFailure{1008, "ORA-01008: not all variables bound"};
    }
    return BoundText(found->second);
  }

  static std::optional<std::string> Cell(const KeptRow& row, int index) {
    return index < 0 ? std::optional<std::string>(row.rowid)
                     : row.cells[static_cast<std::size_t>(index)];
  }

  // The rows the "where" at `at` selects (every row without one); `at` ends after it.
  std::vector<KeptRow*> Where(std::size_t& at, bool evaluate) const {
    std::vector<std::pair<int, std::optional<std::string>>> conditions;
    if (Word(at) == "WHERE") {
      do {
        ++at;
        const int column = ColumnIndex(Word(at));
        Expect(at + 1, "=");
        conditions.emplace_back(column,
                                evaluate ? Variable(Word(at + 2)) : std::optional<std::string>());
        at += 3;
      } while (Word(at) == "AND");
    }
    std::vector<KeptRow*> rows;
    if (!evaluate) return rows;
    for (KeptRow& row : table_.rows) {
      bool selected = true;
      for (const auto& [column, value] : conditions) {
        selected = selected && SameCell(Cell(row, column), value);
      }
      if (selected) rows.push_back(&row);
    }
    return rows;
  }

  void Select(bool describeOnly, Handle& out) const {
    std::vector<int> picked;
    std::size_t at = 1;
    while (Word(at) != "FROM") {
      if (Word(at) == "*" || Word(at + 1) == "*") {
        for (std::size_t i = 0; i < table_.columns.size(); ++i)
          picked.push_back(static_cast<int>(i));
        at += Word(at) == "*" ? 1 : 2;
      } else {
        picked.push_back(ColumnIndex(Word(at)));
        ++at;
      }
      if (Word(at) == ",")
        ++at;
      else if (Word(at) != "FROM")
        Unsupported();
    }
    at += 2;
    const std::vector<KeptRow*> rows = Where(at, !describeOnly);
    if (Word(at) == "FOR") {
      Expect(at + 1, "UPDATE");
      Expect(at + 2, "NOWAIT");
      at += 3;
    }
    if (at != words_.size()) Unsupported();
    auto query = std::make_unique<Query>();
    for (int index : picked) {
      query->columns.push_back(index < 0 ? ColumnSpec{"ROWID", 104, 10, 1}
                                         : table_.columns[static_cast<std::size_t>(index)]);
    }
    for (const KeptRow* row : rows) {
      auto& cells = query->rows.emplace_back();
      for (int index : picked) cells.push_back(Cell(*row, index));
    }
    out.tableQuery = std::move(query);
    out.query = out.tableQuery.get();
  }

  void Insert(Handle& session, const std::string& line, Handle& out) {
    Expect(1, "INTO");
    Expect(3, "(");
    std::vector<int> columns;
    std::size_t at = 4;
    for (; Word(at) != ")"; ++at) {
      if (Word(at) != ",") columns.push_back(ColumnIndex(Word(at)));
      if (at >= words_.size()) Unsupported();
    }
    Expect(at + 1, "VALUES");
    Expect(at + 2, "(");
    at += 3;
    KeptRow row;
    row.cells.resize(table_.columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i, at += 2) {
      if (columns[i] < 0) Unsupported();
      row.cells[static_cast<std::size_t>(columns[i])] = Variable(Word(at));
      Expect(at + 1, i + 1 < columns.size() ? "," : ")");
    }
    if (at != words_.size()) Unsupported();
    static int rowids = 0;  // never one twice in the process, whatever was kept afresh
    row.rowid = "AAAFAKEROW" + std::to_string(++rowids);
    const std::string rowid = row.rowid;
    table_.rows.push_back(std::move(row));
    // Found again by name when taken back: the table may have been kept afresh since.
    AddPending(session, line, [name = table_.name, rowid] {
      if (KeptTable* table = FindTable(name)) {
        std::erase_if(table->rows, [&](const KeptRow& kept) { return kept.rowid == rowid; });
      }
    });
    out.rowCount = 1;
  }

  void Update(Handle& session, const std::string& line, Handle& out) {
    Expect(2, "SET");
    std::vector<std::pair<int, std::optional<std::string>>> assignments;
    std::size_t at = 3;
    while (true) {
      const int column = ColumnIndex(Word(at));
      if (column < 0) Unsupported();
      Expect(at + 1, "=");
      assignments.emplace_back(column, Variable(Word(at + 2)));
      at += 3;
      if (Word(at) != ",") break;
      ++at;
    }
    const std::vector<KeptRow*> rows = Where(at, true);
    if (at != words_.size()) Unsupported();
    for (KeptRow* row : rows) {
      const KeptRow before = *row;
      for (const auto& [column, value] : assignments) {
        row->cells[static_cast<std::size_t>(column)] = value;
      }
      AddPending(session, line, [name = table_.name, before] {
        if (KeptTable* table = FindTable(name)) {
          for (KeptRow& kept : table->rows) {
            if (kept.rowid == before.rowid) kept = before;
          }
        }
      });
    }
    out.rowCount = static_cast<ub4>(rows.size());
  }

  KeptTable& table_;
  const std::vector<std::string>& words_;
  const Handle& stmt_;
};

// A statement parsed without being run, answered from the schema model (FakeSchema.h).
sword ParseOnly(const Handle& stmt, const std::string& user, void* error) {
  Note("parse " + stmt.sql);
  if (!fake_schema::Active()) return Fail(error, 942, "ORA-00942: table or view does not exist");
  if (const auto failed = fake_schema::Parse(stmt.sql, user))
    return Fail(error, failed->code, failed->message);
  return kSuccess;
}

// The schema model's answer to a data dictionary query, kept until the next answer to the same
// statement; null for a query the model does not know.
const Query* DictionaryQuery(Handle& stmt, const std::string& user) {
  std::map<std::string, std::string> binds;
  for (const auto& [name, bind] : stmt.binds) {
    if (bind.type == 1 && (bind.indicator == nullptr || *bind.indicator != -1))
      binds[name.substr(1)] =
          std::string(static_cast<const char*>(bind.data), static_cast<std::size_t>(bind.size));
  }
  std::optional<fake_schema::Answer> answer = fake_schema::Dictionary(stmt.sql, user, binds);
  if (!answer) return nullptr;
  static std::map<const Handle*, std::unique_ptr<Query>> answers;
  auto query = std::make_unique<Query>();
  query->fragment = stmt.sql;
  query->columns = ParseColumns(answer->columns);
  query->rows = std::move(answer->rows);
  std::unique_ptr<Query>& kept = answers[&stmt];
  kept = std::move(query);
  return kept.get();
}

}  // namespace

extern "C" {

// --- The script, for the tests -----------------------------------------------------------------

void fake_oci_reset() {
  State& state = TheState();
  state.queries.clear();
  state.failures.clear();
  state.rowsAffected.clear();
  state.journal.clear();
  state.committed.clear();
  TheTables().clear();
  {
    RoundTrips& trips = TheRoundTrips();
    const std::lock_guard lock(trips.mutex);
    trips.counts.clear();
    trips.delay = std::chrono::microseconds(0);
  }
  fake_schema::Reset();
  const std::lock_guard lock(TheBreaks().mutex);
  TheBreaks().services.clear();
}

// Keeps the table `name` ("tvxcs.firmen") in memory with `columns` (as for fake_oci_add_query,
// without ROWID, which every row has), empty: the statements on it then write and read its rows.
void fake_oci_keep_table(const char* name, const char* columns) {
  const std::string key = Upper(name);
  std::erase_if(TheTables(), [&](const KeptTable& table) { return table.name == key; });
  TheTables().push_back({key, ParseColumns(columns), {}});
}

// Every round trip from now on takes `microseconds` (0: none).
void fake_oci_set_round_trip_delay(int microseconds) {
  RoundTrips& trips = TheRoundTrips();
  const std::lock_guard lock(trips.mutex);
  trips.delay = std::chrono::microseconds(microseconds);
}

// The round trips of one kind since the last reset (see RoundTrip); of all kinds for "".
int fake_oci_round_trips(const char* kind) {
  RoundTrips& trips = TheRoundTrips();
  const std::lock_guard lock(trips.mutex);
  int count = 0;
  for (const auto& [name, n] : trips.counts) {
    if (*kind == '\0' || name == kind) count += n;
  }
  return count;
}

// A query whose SQL text contains `fragment` (without regard to case) describes as `columns`
// ("NAME:VARCHAR2(30),N:NUMBER,D:DATE,ROWID:ROWID") and returns the rows added after it.
void fake_oci_add_query(const char* fragment, const char* columns) {
  auto query = std::make_unique<Query>();
  query->fragment = fragment;
  query->columns = ParseColumns(columns);
  TheState().queries.push_back(std::move(query));
}

// A row of the query added last; a null pointer is NULL.
void fake_oci_add_row(int count, const char* const* values) {
  std::vector<std::optional<std::string>> row;
  for (int i = 0; i < count; ++i) {
    row.push_back(values[i] != nullptr ? std::optional<std::string>(values[i]) : std::nullopt);
  }
  TheState().queries.back()->rows.push_back(std::move(row));
}

// Makes a step fail with an Oracle error: "env", "attach", "logon", "commit", "rollback" (or
// "commit:<user>", "rollback:<user>" for the sessions of one user), "logoff", or
// "execute:<fragment>" / "prepare:<fragment>" for statements containing fragment. An execute
// failing with 1403 answers "no data", as ORA-01403 raised by a trigger does. "block:<fragment>"
// makes such an execute wait until OCIBreak (the code and message are not used), then fail with
// ORA-01013. "env:info" makes the
// environment succeed with info (the message as its info record), and "env:nohandle" makes it fail
// without handing back a handle.
void fake_oci_fail(const char* where, int code, const char* message) {
  TheState().failures.push_back({where, code, message});
}

// How many executes wait in a "block:<fragment>" now.
int fake_oci_blocked() {
  return TheBreaks().blocked.load();
}

void fake_oci_set_rows_affected(const char* fragment, int rows) {
  TheState().rowsAffected[fragment] = rows;
}

// The journal, one line per event.
const char* fake_oci_journal() {
  State& state = TheState();
  state.journalText.clear();
  for (const std::string& line : state.journal) state.journalText += line + "\n";
  return state.journalText.c_str();
}

int fake_oci_live_handles() {
  return static_cast<int>(TheState().live.size());
}

// The writes that were committed (by a commit or by the end of their session), one "execute"
// journal line each.
const char* fake_oci_committed() {
  State& state = TheState();
  state.committedText.clear();
  for (const std::string& line : state.committed) state.committedText += line + "\n";
  return state.committedText.c_str();
}

// --- The OCI calls -----------------------------------------------------------------------------

sword OCIEnvNlsCreate(void** envhpp, ub4 mode, void*, void*, void*, void*, std::size_t, void**,
                      ub2 charset, ub2 ncharset) {
  Note("env mode=" + std::to_string(mode) + " charset=" + std::to_string(charset) +
       " ncharset=" + std::to_string(ncharset));
#ifdef FAKE_CLNTSH_NEEDS_LIBAIO
  fake_libaio_marker();
#endif
  if (FailureAt("env:nohandle") != nullptr) {
    *envhpp = nullptr;
    return kError;
  }
  *envhpp = NewHandle(kEnv);
  if (const Failure* failure = FailureAt("env")) return Fail(*envhpp, *failure);
  if (const Failure* info = FailureAt("env:info")) {
    Fail(*envhpp, *info);
    return kSuccessWithInfo;
  }
  return kSuccess;
}

sword OCIHandleAlloc(const void* parent, void** handle, ub4 type, std::size_t, void**) {
  if (!IsLive(parent) || static_cast<const Handle*>(parent)->type != kEnv) return kInvalidHandle;
  if (type != kErr && type != kSvc && type != kStmt && type != kServer && type != kSession) {
    return kError;
  }
  *handle = NewHandle(type);
  return kSuccess;
}

sword OCIHandleFree(void* handle, ub4 type) {
  if (!IsLive(handle) || static_cast<Handle*>(handle)->type != type) {
    Note("misuse: freeing an unknown handle of type " + std::to_string(type));
    return kInvalidHandle;
  }
  auto* object = static_cast<Handle*>(handle);
  if (object->attached) Note("misuse: freeing an attached server handle");
  if (object->begun) Note("misuse: freeing the handle of a session that was not ended");
  DeleteHandle(object);
  return kSuccess;
}

sword OCIDescriptorFree(void* descriptor, ub4 type) {
  if (!IsLive(descriptor) || static_cast<Handle*>(descriptor)->type != type) {
    Note("misuse: freeing an unknown descriptor");
    return kInvalidHandle;
  }
  DeleteHandle(static_cast<Handle*>(descriptor));
  return kSuccess;
}

sword OCIServerAttach(void* server, void* error, const unsigned char* dblink, sb4 length, ub4) {
  const std::string name(reinterpret_cast<const char*>(dblink), static_cast<std::size_t>(length));
  Note("attach " + name);
  RoundTrip("attach");
  if (const Failure* failure = FailureAt("attach")) return Fail(error, *failure);
  static_cast<Handle*>(server)->attached = true;
  return kSuccess;
}

sword OCIServerDetach(void* server, void*, ub4) {
  Note("detach");
  if (!IsLive(server)) return kInvalidHandle;
  RoundTrip("detach");
  static_cast<Handle*>(server)->attached = false;
  // A session still begun on the connection is gone with it: the server rolls it back.
  for (Handle* handle : TheState().live) {
    if (handle->type == kSession && handle->begun && handle->server == server) {
      Note("session dropped with the connection");
      DropPending(*handle);
      handle->begun = false;
    }
  }
  return kSuccess;
}

sword OCIAttrSet(void* target, ub4 targetType, void* value, ub4 size, ub4 attribute, void* error) {
  if (!IsLive(target)) return kInvalidHandle;
  auto* handle = static_cast<Handle*>(target);
  if (targetType == kSvc && attribute == 6) {
    handle->server = static_cast<Handle*>(value);
  } else if (targetType == kSvc && attribute == 7) {
    handle->session = static_cast<Handle*>(value);
    if (handle->session != nullptr) handle->session->server = handle->server;
  } else if (targetType == kSession && attribute == 22) {
    handle->username.assign(static_cast<const char*>(value), size);
  } else if (targetType == kSession && attribute == 23) {
    handle->password.assign(static_cast<const char*>(value), size);
  } else if (targetType == kStmt && attribute == 11) {
    handle->prefetchRows = *static_cast<const ub4*>(value);
  } else {
    return Fail(error, 24315, "ORA-24315: illegal attribute type");
  }
  return kSuccess;
}

sword OCISessionBegin(void* service, void* error, void* session, ub4 credentials, ub4) {
  auto* svc = static_cast<Handle*>(service);
  auto* user = static_cast<Handle*>(session);
  if (svc->server == nullptr || !svc->server->attached) {
    return Fail(error, 12154, "ORA-12154: TNS:could not resolve the connect identifier specified");
  }
  Note("logon " + user->username + "/" + user->password +
       " credentials=" + std::to_string(credentials));
  RoundTrip("logon");
  if (const Failure* failure = FailureAt("logon")) return Fail(error, *failure);
  // As the real client: the service context knows the session only once the caller sets it as
  // the context's session attribute.
  user->begun = true;
  return kSuccess;
}

sword OCISessionEnd(void* service, void* error, void* session, ub4) {
  Note("logoff");
  auto* svc = static_cast<Handle*>(service);
  auto* user = static_cast<Handle*>(session);
  if (!IsLive(user) || !user->begun) return kInvalidHandle;
  (void)svc;
  RoundTrip("logoff");
  // Ending a session commits its pending writes.
  CommitPending(*user);
  user->begun = false;
  if (const Failure* failure = FailureAt("logoff")) return Fail(error, *failure);
  return kSuccess;
}

sword OCIStmtPrepare2(void* service, void** statement, void* error, const unsigned char* text,
                      ub4 length, const unsigned char*, ub4, ub4, ub4) {
  const std::string sql(reinterpret_cast<const char*>(text), length);
  Note("prepare " + sql);
  if (const Failure* failure = FailureForSql("prepare:", sql)) {
    *statement = &NotAHandle();
    return Fail(error, *failure);
  }
  auto* stmt = NewHandle(kStmt);
  stmt->service = static_cast<Handle*>(service);
  stmt->sql = sql;
  stmt->text = text;
  stmt->placeholders = Placeholders(sql);
  *statement = stmt;
  return kSuccess;
}

sword OCIStmtRelease(void* statement, void*, const unsigned char*, ub4, ub4) {
  if (!IsLive(statement)) {
    Note("misuse: releasing an unknown statement");
    return kInvalidHandle;
  }
  auto* stmt = static_cast<Handle*>(statement);
  if (stmt->service == nullptr || stmt->service->session == nullptr ||
      !stmt->service->session->begun) {
    Note("misuse: statement released after its session ended");
  }
  DeleteHandle(stmt);
  return kSuccess;
}

#ifndef FAKE_CLNTSH_WITHOUT_12_1
sword OCIBindByName2(void* statement, void** bind, void* error, const unsigned char* placeholder,
                     sb4 length, void* value, sb8 size, ub2 type, void* indicator, ub4*, ub2*, ub4,
                     ub4*, ub4) {
  auto* stmt = static_cast<Handle*>(statement);
  std::string name(reinterpret_cast<const char*>(placeholder), static_cast<std::size_t>(length));
  if (name.empty() || name[0] != ':' || stmt->placeholders.count(Upper(name.substr(1))) == 0) {
    return Fail(error, 1036, "ORA-01036: illegal variable name/number");
  }
  stmt->binds[Upper(name)] = {value, size, type, static_cast<sb2*>(indicator)};
  if (indicator != nullptr && *static_cast<sb2*>(indicator) == -1 && size == 0) {
    Note("misuse: NULL bound to " + name + " with a value size of 0");
  }
  *bind = stmt;
  return kSuccess;
}

sword OCIDefineByPos2(void* statement, void** define, void* error, ub4 position, void* value,
                      sb8 size, ub2 type, void* indicator, ub4* length, ub2* returnCode, ub4) {
  auto* stmt = static_cast<Handle*>(statement);
  if (stmt->query == nullptr || position == 0 || position > stmt->query->columns.size()) {
    return Fail(error, 24334, "ORA-24334: no descriptor for this position");
  }
  if (type != 1) return Fail(error, 3115, "ORA-03115: unsupported network datatype");
  stmt->defines[position] = {value, size, type, static_cast<sb2*>(indicator), length, returnCode};
  *define = stmt;
  return kSuccess;
}
#endif

sword OCIStmtExecute(void* service, void* statement, void* error, ub4 iterations, ub4, const void*,
                     void*, ub4 mode) {
  if (!IsLive(service) || !IsLive(statement)) return kInvalidHandle;
  auto* svc = static_cast<Handle*>(service);
  auto* stmt = static_cast<Handle*>(statement);
  if (svc->session == nullptr || !svc->session->begun) {
    return Fail(error, 3114, "ORA-03114: not connected to ORACLE");
  }
  // The client may read the statement text again at any execute.
  if (std::memcmp(stmt->text, stmt->sql.data(), stmt->sql.size()) != 0) {
    Note("misuse: the text of a statement changed or went before the statement: " + stmt->sql);
  }
  if ((mode & kParseOnly) != 0) {
    RoundTrip("parse");  // the server parses it: a message and its reply
    return ParseOnly(*stmt, svc->session->username, error);
  }
  const bool describeOnly = (mode & kDescribeOnly) != 0;
  RoundTrip(describeOnly ? "describe" : "execute");
  const bool isQuery = StatementType(stmt->sql) == 1;
  std::string line = "execute " + stmt->sql;
  for (const auto& [name, bind] : stmt->binds) line += " | " + name + "=" + DescribeBind(bind);
  const std::vector<std::string> words = Words(stmt->sql);
  KeptTable* table = TableOfStatement(words);
  std::optional<KeptStatement> kept;
  if (table != nullptr) kept.emplace(*table, words, *stmt);
  if (isQuery) {
    if (iterations != 0) return Fail(error, 24333, "ORA-24333: zero iteration count");
    if (!kept) {
      stmt->query = FindQuery(stmt->sql);
      if (stmt->query == nullptr) stmt->query = DictionaryQuery(*stmt, svc->session->username);
      if (stmt->query == nullptr) {
        return Fail(error, 942, "ORA-00942: table or view does not exist");
      }
    } else if (describeOnly && !kept->Run(*svc->session, line, true, *stmt)) {
      return Fail(error, kept->errorCode, kept->errorText);
    }
  }
  if (describeOnly) return kSuccess;

  Note(line);
  if (ContainsNoCase(stmt->sql, "NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'")) {
    svc->session->dateFormatSet = true;
  }
  if (FailureForSql("block:", stmt->sql) != nullptr) {
    // A statement that does not end until it is broken (bounded, so a test cannot hang).
    Breaks& breaks = TheBreaks();
    std::unique_lock lock(breaks.mutex);
    ++breaks.blocked;
    const bool broken = breaks.arrived.wait_for(
        lock, std::chrono::seconds(30), [&] { return breaks.services.count(service) != 0; });
    --breaks.blocked;
    breaks.services.erase(service);
    lock.unlock();
    Note(broken ? "broken" : "misuse: a blocking execute was never broken");
    return Fail(error, 1013, "ORA-01013: user requested cancel of current operation");
  }
  if (const Failure* failure = FailureForSql("execute:", stmt->sql)) {
    Fail(error, *failure);
    return failure->code == 1403 ? kNoData : kError;
  }
  stmt->executed = isQuery;
  stmt->nextRow = 0;
  stmt->rowCount = 0;
  if (sword status = kSuccess; ApplyTransactionStatement(*svc->session, stmt->sql, error, status)) {
    return status;
  }
  if (kept) {
    if (!kept->Run(*svc->session, line, false, *stmt)) {
      stmt->executed = false;
      return Fail(error, kept->errorCode, kept->errorText);
    }
    if (isQuery) BufferRows(*stmt, stmt->prefetchRows);
    return kSuccess;
  }
  if (isQuery) BufferRows(*stmt, stmt->prefetchRows);
  if (!isQuery) {
    stmt->rowCount = 1;
    for (const auto& [fragment, rows] : TheState().rowsAffected) {
      if (ContainsNoCase(stmt->sql, fragment)) stmt->rowCount = static_cast<ub4>(rows);
    }
    // A write that changed no row succeeds all the same, with a row count of 0.
    if (IsWrite(stmt->sql) && stmt->rowCount > 0) AddPending(*svc->session, line);
  }
  return kSuccess;
}

sword OCIStmtFetch2(void* statement, void* error, ub4 rows, ub2, sb4, ub4) {
  auto* stmt = static_cast<Handle*>(statement);
  if (rows == 0) {
    // Cancelling a cursor the server still holds open is a message to it; one whose end came
    // with its last rows is closed there already.
    if (stmt->executed && !stmt->endKnown) RoundTrip("cancel");
    stmt->executed = false;
    stmt->buffered = 0;
    return kSuccess;
  }
  if (!stmt->executed || stmt->query == nullptr) {
    return Fail(error, 1002, "ORA-01002: fetch out of sequence");
  }
  if (stmt->buffered == 0) {
    if (stmt->endKnown) return kNoData;
    RoundTrip("fetch");
    BufferRows(*stmt, std::max<std::size_t>(rows, stmt->prefetchRows));
    if (stmt->buffered == 0) return kNoData;
  }
  --stmt->buffered;
  const auto& row = stmt->query->rows[stmt->nextRow++];
  ++stmt->rowCount;
  sword status = kSuccess;
  for (auto& [position, define] : stmt->defines) {
    const ColumnSpec& column = stmt->query->columns[position - 1];
    const std::optional<std::string>& cell = row[position - 1];
    if (!cell) {
      *define.indicator = -1;
      *define.length = 0;
      continue;
    }
    std::string text = *cell;
    if (column.type == 12 && !stmt->service->session->dateFormatSet) text = DefaultDateText(text);
    const std::size_t copied =
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(define.size));
    std::memcpy(define.data, text.data(), copied);
    *define.length = static_cast<ub4>(copied);
    *define.indicator = 0;
    if (define.returnCode != nullptr) *define.returnCode = 0;
    if (copied < text.size()) {
      *define.indicator = static_cast<sb2>(text.size());
      if (define.returnCode != nullptr) *define.returnCode = 1406;
      status = kSuccessWithInfo;
      Fail(error, 24345, "ORA-24345: A Truncation or null fetch error occurred");
    }
  }
  return status;
}

sword OCIAttrGet(const void* target, ub4 targetType, void* value, ub4* size, ub4 attribute,
                 void* error) {
  if (!IsLive(target)) return kInvalidHandle;
  const auto* handle = static_cast<const Handle*>(target);
  if (targetType == kStmt && attribute == 24) {
    *static_cast<ub2*>(value) = StatementType(handle->sql);
  } else if (targetType == kStmt && attribute == 18) {
    if (handle->query == nullptr)
      return Fail(error, 24338, "ORA-24338: statement handle not executed");
    *static_cast<ub4*>(value) = static_cast<ub4>(handle->query->columns.size());
  } else if (targetType == kStmt && attribute == 9) {
    *static_cast<ub4*>(value) = handle->rowCount;
  } else if (targetType == kParam && attribute == 4) {
    *static_cast<const char**>(value) = handle->column.name.c_str();
    *size = static_cast<ub4>(handle->column.name.size());
  } else if (targetType == kParam && attribute == 2) {
    *static_cast<ub2*>(value) = handle->column.type;
  } else if (targetType == kParam && attribute == 1) {
    *static_cast<ub2*>(value) = handle->column.size;
  } else if (targetType == kParam && attribute == 32) {
    *static_cast<unsigned char*>(value) = handle->column.charsetForm;
  } else {
    return Fail(error, 24315, "ORA-24315: illegal attribute type");
  }
  return kSuccess;
}

sword OCIParamGet(const void* source, ub4 sourceType, void* error, void** param, ub4 position) {
  const auto* stmt = static_cast<const Handle*>(source);
  if (sourceType != kStmt || stmt->query == nullptr || position == 0 ||
      position > stmt->query->columns.size()) {
    return Fail(error, 24334, "ORA-24334: no descriptor for this position");
  }
  Handle* descriptor = NewHandle(kParam);
  descriptor->column = stmt->query->columns[position - 1];
  *param = descriptor;
  return kSuccess;
}

sword OCIErrorGet(void* source, ub4 record, unsigned char*, sb4* code, unsigned char* buffer,
                  ub4 capacity, ub4) {
  if (!IsLive(source)) return kInvalidHandle;
  const auto* handle = static_cast<const Handle*>(source);
  if (record != 1 || handle->errorCode == 0) return kNoData;
  Note("error read " + std::to_string(handle->errorCode));
  *code = handle->errorCode;
  const std::string text = handle->errorText + "\n";
  const std::size_t copied = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return kSuccess;
}

// The session of a service context, or null when the caller never set it.
Handle* SessionOf(void* service) {
  if (!IsLive(service)) return nullptr;
  Handle* session = static_cast<Handle*>(service)->session;
  return session != nullptr && session->begun ? session : nullptr;
}

sword OCITransCommit(void* service, void* error, ub4) {
  Note("commit");
  RoundTrip("commit");
  Handle* session = SessionOf(service);
  if (session == nullptr) return Fail(error, 3114, "ORA-03114: not connected to ORACLE");
  const Failure* failure = FailureAt("commit");
  if (failure == nullptr) failure = FailureAt("commit:" + session->username);
  if (failure != nullptr) {
    DropPending(*session);  // as ORA-02091 says: the transaction was rolled back
    return Fail(error, *failure);
  }
  CommitPending(*session);
  return kSuccess;
}

#ifndef FAKE_CLNTSH_WITHOUT_BREAK
// Called from another thread: only the break's own state is touched.
sword OCIBreak(void* handle, void*) {
  RoundTrip("break");
  Breaks& breaks = TheBreaks();
  {
    const std::lock_guard lock(breaks.mutex);
    breaks.services.insert(handle);
  }
  breaks.arrived.notify_all();
  return kSuccess;
}
#endif

#ifndef FAKE_CLNTSH_WITHOUT_TRANS_ROLLBACK
sword OCITransRollback(void* service, void* error, ub4) {
  Note("rollback");
  RoundTrip("rollback");
  Handle* session = SessionOf(service);
  if (session == nullptr) return Fail(error, 3114, "ORA-03114: not connected to ORACLE");
  // A rollback that fails leaves the transaction as it was.
  if (const Failure* failure = FailureAt("rollback")) return Fail(error, *failure);
  if (const Failure* failure = FailureAt("rollback:" + session->username)) {
    return Fail(error, *failure);
  }
  DropPending(*session);
  return kSuccess;
}
#endif

// Both ask the server, so a driver that calls them per statement pays a round trip each time.
sword OCIPing(void* service, void* error, ub4) {
  RoundTrip("ping");
  if (SessionOf(service) == nullptr) return Fail(error, 3114, "ORA-03114: not connected to ORACLE");
  return kSuccess;
}

sword OCIServerVersion(void* handle, void* error, unsigned char* buffer, ub4 capacity,
                       unsigned char) {
  RoundTrip("version");
  if (!IsLive(handle)) return kInvalidHandle;
  const std::string text = "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0";
  const std::size_t copied = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  (void)error;
  return kSuccess;
}

}  // extern "C"
