// A scripted stand-in for the Oracle client library (libclntsh.so), built by the tests because no
// Oracle client is installed here. It answers the OCI calls the driver makes from a script the
// tests set through the fake_oci_* functions (reached with dlsym), keeps a journal of what
// reached it, counts live handles and notes misuse (a statement released after its session
// ended, a handle freed while still attached, a statement text gone before its statement, ...)
// in the journal as "misuse: ..." lines.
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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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
  std::map<std::string, std::size_t> savepoints;  // name -> size of `pending` when set
  // Statement.
  Handle* service = nullptr;
  std::string sql;
  const unsigned char* text = nullptr;  // the caller's text, which must outlive the statement
  std::set<std::string> placeholders;
  std::map<std::string, Bind> binds;
  std::map<ub4, Define> defines;
  const Query* query = nullptr;
  std::size_t nextRow = 0;
  bool executed = false;
  ub4 rowCount = 0;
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
    session.pending.resize(std::min(session.pending.size(), found->second));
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
  session.savepoints.clear();
}

void DropPending(Handle& session) {
  session.pending.clear();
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
  fake_schema::Reset();
  const std::lock_guard lock(TheBreaks().mutex);
  TheBreaks().services.clear();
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
  if (const Failure* failure = FailureAt("attach")) return Fail(error, *failure);
  static_cast<Handle*>(server)->attached = true;
  return kSuccess;
}

sword OCIServerDetach(void* server, void*, ub4) {
  Note("detach");
  if (!IsLive(server)) return kInvalidHandle;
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
  if ((mode & kParseOnly) != 0) return ParseOnly(*stmt, svc->session->username, error);
  const bool isQuery = StatementType(stmt->sql) == 1;
  if (isQuery) {
    stmt->query = FindQuery(stmt->sql);
    if (stmt->query == nullptr) stmt->query = DictionaryQuery(*stmt, svc->session->username);
    if (stmt->query == nullptr) {
      return Fail(error, 942, "ORA-00942: table or view does not exist");
    }
    if (iterations != 0) return Fail(error, 24333, "ORA-24333: zero iteration count");
  }
  if ((mode & kDescribeOnly) != 0) return kSuccess;

  std::string line = "execute " + stmt->sql;
  for (const auto& [name, bind] : stmt->binds) line += " | " + name + "=" + DescribeBind(bind);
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
  if (!isQuery) {
    stmt->rowCount = 1;
    for (const auto& [fragment, rows] : TheState().rowsAffected) {
      if (ContainsNoCase(stmt->sql, fragment)) stmt->rowCount = static_cast<ub4>(rows);
    }
    // A write that changed no row succeeds all the same, with a row count of 0.
    if (IsWrite(stmt->sql) && stmt->rowCount > 0) svc->session->pending.push_back(line);
  }
  return kSuccess;
}

sword OCIStmtFetch2(void* statement, void* error, ub4 rows, ub2, sb4, ub4) {
  auto* stmt = static_cast<Handle*>(statement);
  if (rows == 0) {
    stmt->executed = false;
    return kSuccess;
  }
  if (!stmt->executed || stmt->query == nullptr) {
    return Fail(error, 1002, "ORA-01002: fetch out of sequence");
  }
  if (stmt->nextRow >= stmt->query->rows.size()) return kNoData;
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

}  // extern "C"
