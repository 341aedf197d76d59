// The Oracle driver over the Oracle Call Interface. Every call into the client goes through the
// function table of the loaded library; every handle is owned by a unique_ptr whose deleter
// frees it; every failed call becomes an exception in fromOci.
#include "db/drivers/oci/OciDriver.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciApi.h"

namespace zarno::db::oci {

namespace {

using namespace oci;

// The session settings every logon makes: dates as "YYYY-MM-DD HH:MM:SS" (so DATE columns keep
// their time of day) and "." as the decimal separator whatever NLS_LANG says.
constexpr const char* kSessionSetup =
    "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' NLS_NUMERIC_CHARACTERS = '.,'";

// The rows the client brings with a query's execute and with each fetch that goes to the server:
// one more than a lookup of one row needs, so the answer that carries the row also says that no
// other follows, and neither a second fetch nor closing the cursor asks the server again.
constexpr ub4 kPrefetchRows = 2;

// Room for one OCI error text; Oracle's messages stay far below.
constexpr ub4 kErrorTextCapacity = 3072;

std::string StatusText(sword status) {
  switch (status) {
    case OCI_INVALID_HANDLE:
      return "invalid handle";
    case OCI_NEED_DATA:
      return "needs data";
    case OCI_NO_DATA:
      return "no data";
    case OCI_STILL_EXECUTING:
      return "still executing";
    default:
      return "status " + std::to_string(status);
  }
}

// Maps a failed OCI call to our exceptions: the server's error as EOracleError with its ORA
// number and text exactly as Oracle gives it; anything without an Oracle error record as a
// general database error naming what was being done. "No data" from a call that is no fetch
// carries a record too: ORA-01403 raised inside PL/SQL, such as a trigger.
[[noreturn]] void fromOci(const OciFunctions& api, sword status, void* errorSource, ub4 sourceType,
                          std::string_view action) {
  if ((status == OCI_ERROR || status == OCI_NO_DATA) && errorSource != nullptr) {
    sb4 code = 0;
    OraText text[kErrorTextCapacity] = {};
    if (api.OCIErrorGet(errorSource, 1, nullptr, &code, text, kErrorTextCapacity, sourceType) ==
            OCI_SUCCESS &&
        code != 0) {
      std::string message(reinterpret_cast<const char*>(text),
                          strnlen(reinterpret_cast<const char*>(text), kErrorTextCapacity));
      while (!message.empty() &&
             (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
      }
      throw EOracleError(code, message);
    }
  }
  throw EDatabaseError("Oracle client call failed while " + std::string(action) + " (" +
                       StatusText(status) + ")");
}

bool Succeeded(sword status) {
  return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

// --- RAII for the client's handles -------------------------------------------------------------

template <typename T, ub4 Type>
struct HandleFreer {
  const OciFunctions* api = nullptr;
  void operator()(T* handle) const { api->OCIHandleFree(handle, Type); }
};
template <typename T, ub4 Type>
using Handle = std::unique_ptr<T, HandleFreer<T, Type>>;

using EnvHandle = Handle<OCIEnv, OCI_HTYPE_ENV>;
using ErrorHandle = Handle<OCIError, OCI_HTYPE_ERROR>;
using ServerHandle = Handle<OCIServer, OCI_HTYPE_SERVER>;
using ServiceHandle = Handle<OCISvcCtx, OCI_HTYPE_SVCCTX>;
using SessionHandle = Handle<OCISession, OCI_HTYPE_SESSION>;

// Owns the attachment of a server handle (not its memory): detaches when it goes.
struct ServerDetacher {
  const OciFunctions* api = nullptr;
  OCIError* error = nullptr;
  void operator()(OCIServer* server) const { api->OCIServerDetach(server, error, OCI_DEFAULT); }
};
using ServerAttachment = std::unique_ptr<OCIServer, ServerDetacher>;

// Owns a begun user session (not the handle's memory): ends it when it goes.
struct SessionEnder {
  const OciFunctions* api = nullptr;
  OCISvcCtx* service = nullptr;
  OCIError* error = nullptr;
  void operator()(OCISession* session) const {
    api->OCISessionEnd(service, error, session, OCI_DEFAULT);
  }
};
using BegunSession = std::unique_ptr<OCISession, SessionEnder>;

struct StatementReleaser {
  const OciFunctions* api = nullptr;
  OCIError* error = nullptr;
  void operator()(OCIStmt* statement) const {
    api->OCIStmtRelease(statement, error, nullptr, 0, OCI_DEFAULT);
  }
};
using StatementHandle = std::unique_ptr<OCIStmt, StatementReleaser>;

struct ParamFreer {
  const OciFunctions* api = nullptr;
  void operator()(OCIParam* param) const { api->OCIDescriptorFree(param, OCI_DTYPE_PARAM); }
};
using ParamHandle = std::unique_ptr<OCIParam, ParamFreer>;

EnvHandle CreateEnvironment(const OciFunctions& api) {
  constexpr std::string_view kAction = "creating the environment";
  OCIEnv* env = nullptr;
  const sword status = api.OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr,
                                           0, nullptr, kAl32Utf8, kAl32Utf8);
  EnvHandle owned(env, {&api});
  // With info and a handle the environment is there. The info is not read: nothing of it is
  // needed, and what is never read cannot leak.
  if (owned && Succeeded(status)) return owned;
  if (owned) fromOci(api, status, env, OCI_HTYPE_ENV, kAction);
  throw EDatabaseError(
      "Oracle client call failed while " + std::string(kAction) + " (" +
      (Succeeded(status) ? std::string("no environment handle") : StatusText(status)) + ")");
}

template <typename T, ub4 Type>
Handle<T, Type> AllocateHandle(const OciFunctions& api, OCIEnv* env, std::string_view what) {
  void* handle = nullptr;
  const sword status = api.OCIHandleAlloc(env, &handle, Type, 0, nullptr);
  Handle<T, Type> owned(static_cast<T*>(handle), {&api});
  if (status != OCI_SUCCESS || !owned) {
    fromOci(api, status, env, OCI_HTYPE_ENV, "allocating " + std::string(what));
  }
  return owned;
}

// Table and column names are placed into SQL text, so only plain identifiers ("tvxcs.FIRMEN",
// "KURZNAME") are accepted.
bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isLetter(name.front())) return false;
  for (char c : name) {
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#') return false;
  }
  return true;
}

bool IsPlainTableName(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return IsPlainIdentifier(name);
  return IsPlainIdentifier(name.substr(0, dot)) && IsPlainIdentifier(name.substr(dot + 1));
}

void RequireIdentifier(bool valid, std::string_view what, std::string_view name) {
  if (!valid) {
    throw EDatabaseError("Invalid " + std::string(what) + " name \"" + std::string(name) + "\"");
  }
}

// The column types the driver cannot represent as a value (large objects, LONG, named and other
// types that are no scalar), with the names the caller is told.
struct UnrepresentableType {
  ub2 code;
  std::string_view name;
};
constexpr UnrepresentableType kUnrepresentableTypes[] = {
    {SQLT_LNG, "LONG"},    {SQLT_LBI, "LONG RAW"}, {SQLT_NTY, "OBJECT"},     {SQLT_REF, "REF"},
    {SQLT_CLOB, "CLOB"},   {SQLT_BLOB, "BLOB"},    {SQLT_BFILE, "BFILE"},    {SQLT_CFILE, "CFILE"},
    {SQLT_RSET, "CURSOR"}, {SQLT_JSON, "JSON"},    {SQLT_NCO, "COLLECTION"}, {SQLT_VEC, "VECTOR"},
    {SQLT_REC, "RECORD"},
};

// The name of a type the driver cannot represent; empty for every other type. An NCLOB
// describes as a CLOB of the national character set.
std::string_view UnrepresentableTypeName(ub2 serverType, ub1 charsetForm) {
  if (serverType == SQLT_CLOB && charsetForm == SQLCS_NCHAR) return "NCLOB";
  for (const UnrepresentableType& type : kUnrepresentableTypes) {
    if (type.code == serverType) return type.name;
  }
  return {};
}

class OciCursor;

constexpr int kTransactionRolledBack = 2091;  // ORA-02091: transaction rolled back

// The errors that say the connection to the server is gone: the session was killed or ended,
// the channel broke or was not there.
bool IsConnectionLost(int code) {
  static constexpr int kLost[] = {28,    1012,  1092,  2396,  3113,  3114, 3135,
                                  12152, 12537, 12547, 12570, 12571, 25408};
  return std::find(std::begin(kLost), std::end(kLost), code) != std::end(kLost);
}

// One logged-on session and its handles, shared by the connection and its cursors so that the
// handles outlive every statement prepared on them.
class OciSession {
 public:
  OciSession(std::shared_ptr<const OciClient> client, const std::string& username,
             const std::string& password, const std::string& database)
      : client_(std::move(client)), api_(client_->Api()) {
    env_ = CreateEnvironment(api_);
    error_ = AllocateHandle<OCIError, OCI_HTYPE_ERROR>(api_, env_.get(), "the error handle");
    server_ = AllocateHandle<OCIServer, OCI_HTYPE_SERVER>(api_, env_.get(), "the server handle");
    service_ = AllocateHandle<OCISvcCtx, OCI_HTYPE_SVCCTX>(api_, env_.get(), "the service context");
    session_ =
        AllocateHandle<OCISession, OCI_HTYPE_SESSION>(api_, env_.get(), "the session handle");
    if (api_.OCIBreak != nullptr)
      breakError_ = AllocateHandle<OCIError, OCI_HTYPE_ERROR>(api_, env_.get(), "the error handle");

    Check(api_.OCIServerAttach(server_.get(), Error(),
                               reinterpret_cast<const OraText*>(database.data()),
                               static_cast<sb4>(database.size()), OCI_DEFAULT),
          "attaching to the database");
    attachment_ = ServerAttachment(server_.get(), {&api_, Error()});
    Check(api_.OCIAttrSet(service_.get(), OCI_HTYPE_SVCCTX, server_.get(), 0, OCI_ATTR_SERVER,
                          Error()),
          "setting the server of the service context");
    SetText(session_.get(), OCI_HTYPE_SESSION, OCI_ATTR_USERNAME, username, "the user name");
    SetText(session_.get(), OCI_HTYPE_SESSION, OCI_ATTR_PASSWORD, password, "the password");
    Check(
        api_.OCISessionBegin(service_.get(), Error(), session_.get(), OCI_CRED_RDBMS, OCI_DEFAULT),
        "logging on");
    begun_ = BegunSession(session_.get(), {&api_, service_.get(), Error()});
    Check(api_.OCIAttrSet(service_.get(), OCI_HTYPE_SVCCTX, session_.get(), 0, OCI_ATTR_SESSION,
                          Error()),
          "setting the session of the service context");
    open_ = true;
    ExecuteOnce(kSessionSetup, "setting the session's formats");
  }

  OciSession(const OciSession&) = delete;
  OciSession& operator=(const OciSession&) = delete;
  ~OciSession() { Abandon(); }

  const OciFunctions& Api() const { return api_; }
  OCISvcCtx* Service() const { return service_.get(); }
  OCIError* Error() const { return error_.get(); }
  bool IsOpen() const { return open_; }

  void RequireOpen() const {
    if (!open_) throw EDatabaseError("Not logged on");
  }

  void Check(sword status, std::string_view action) const {
    if (!Succeeded(status)) Failed(status, action, false);
  }

  void Register(OciCursor* cursor) { cursors_.insert(cursor); }
  void Unregister(OciCursor* cursor) { cursors_.erase(cursor); }

  // From another thread, while a call may run on the session (the environment is threaded):
  // breaks that call where the client can (OCIBreak, with an error handle of its own), and
  // refuses every later statement and commit.
  void Interrupt() noexcept {
    interrupted_ = true;
    if (open_ && breakError_) api_.OCIBreak(service_.get(), breakError_.get());
  }
  void RefuseIfInterrupted() const {
    if (interrupted_.load()) throw EOracleError(kCancelledErrorCode, kCancelledErrorText);
  }

  void Commit() {
    RequireOpen();
    RefuseIfInterrupted();
    const sword status = api_.OCITransCommit(service_.get(), Error(), OCI_DEFAULT);
    if (!Succeeded(status)) Failed(status, "committing", true);
    transaction_ = TransactionState::Open;
  }
  void Rollback() {
    RequireOpen();
    Check(api_.OCITransRollback(service_.get(), Error(), OCI_DEFAULT), "rolling back");
    transaction_ = TransactionState::Open;
  }
  TransactionState Transaction() const { return transaction_; }

  // Prepares `sql`, which must stay unchanged for as long as the statement exists (the client
  // may read the text again while it runs the statement).
  StatementHandle Prepare(const std::string& sql, std::string_view action) const {
    OCIStmt* statement = nullptr;
    const sword status = api_.OCIStmtPrepare2(
        service_.get(), &statement, Error(), reinterpret_cast<const OraText*>(sql.c_str()),
        static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
    // A failed prepare hands back no statement of ours: whatever the out parameter then holds
    // is dropped, never released.
    Check(status, action);
    if (statement == nullptr) {
      throw EDatabaseError("Oracle client call failed while " + std::string(action) +
                           " (no statement handle)");
    }
    return StatementHandle(statement, {&api_, Error()});
  }

  // Prepares, runs and releases one statement without binds or rows.
  void ExecuteOnce(const std::string& sql, std::string_view action);
  // Has the server parse `sql` (names, privileges) without running it, then releases it.
  void ParseOnly(const std::string& sql) {
    RequireOpen();
    RefuseIfInterrupted();
    const StatementHandle statement = Prepare(sql, "parsing a statement");
    Check(api_.OCIStmtExecute(service_.get(), statement.get(), Error(), 0, 0, nullptr, nullptr,
                              OCI_PARSE_ONLY),
          "parsing a statement");
  }

  // Commits, then ends the session and detaches, even when the commit failed; the first
  // failure is thrown afterwards. A preview rolls back instead of committing; when that
  // rollback fails, the session is not ended (which would commit) but dropped with the
  // attachment, so that the server rolls it back.
  void LogOff() {
    RequireOpen();
    std::exception_ptr failure;
    // An interrupted session keeps nothing of what it had pending, as a preview.
    const bool rollBack = mode_ == CommitMode::Preview || interrupted_.load();
    try {
      if (rollBack) {
        Check(api_.OCITransRollback(service_.get(), Error(), OCI_DEFAULT),
              mode_ == CommitMode::Preview ? "rolling back the preview"
                                           : "rolling back the interrupted session");
        transaction_ = TransactionState::RolledBack;
      } else {
        Commit();
        transaction_ = TransactionState::Committed;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    ReleaseCursors();
    if (failure && rollBack) {
      Drop();
      std::rethrow_exception(failure);
    }
    const sword ended = api_.OCISessionEnd(service_.get(), Error(), begun_.release(), OCI_DEFAULT);
    if (!failure && !Succeeded(ended)) {
      failure = CaptureFailure(ended, "ending the session");
    }
    const sword detached = api_.OCIServerDetach(attachment_.release(), Error(), OCI_DEFAULT);
    if (!failure && !Succeeded(detached)) {
      failure = CaptureFailure(detached, "detaching from the database");
    }
    open_ = false;
    if (failure) std::rethrow_exception(failure);
  }

  void SetCommitMode(CommitMode mode) { mode_ = mode; }

  // The end of a session that was not logged off: its open transaction is rolled back.
  void Abandon() noexcept {
    if (!open_) return;
    const bool rolledBack = Succeeded(api_.OCITransRollback(service_.get(), Error(), OCI_DEFAULT));
    ReleaseCursors();
    if (!rolledBack && mode_ == CommitMode::Preview) {
      Drop();
      return;
    }
    begun_.reset();
    attachment_.reset();
    open_ = false;
  }

 private:
  void SetText(void* handle, ub4 handleType, ub4 attribute, const std::string& value,
               std::string_view what) {
    Check(api_.OCIAttrSet(handle, handleType, const_cast<char*>(value.data()),
                          static_cast<ub4>(value.size()), attribute, Error()),
          "setting " + std::string(what));
  }

  std::exception_ptr CaptureFailure(sword status, std::string_view action) const {
    try {
      Check(status, action);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  void ReleaseCursors() noexcept;

  // Throws the error of a failed call, noting first what it says of the open transaction: the
  // server rolls back the transaction of a session whose connection is lost, and rolls back one
  // whose commit fails with ORA-02091; any other failed commit may or may not have committed.
  [[noreturn]] void Failed(sword status, std::string_view action, bool committing) const {
    try {
      fromOci(api_, status, error_.get(), OCI_HTYPE_ERROR, action);
    } catch (const EOracleError& error) {
      if (committing) {
        transaction_ = error.ErrorCode() == kTransactionRolledBack ? TransactionState::RolledBack
                                                                   : TransactionState::Unknown;
      } else if (IsConnectionLost(error.ErrorCode()) && transaction_ != TransactionState::Unknown) {
        transaction_ = TransactionState::RolledBack;
      }
      throw;
    } catch (...) {
      if (committing) transaction_ = TransactionState::Unknown;
      throw;
    }
  }

  // Detaches without ending the session: the server rolls back what the session left open.
  void Drop() noexcept {
    static_cast<void>(begun_.release());
    attachment_.reset();
    open_ = false;
  }

  // Declared first so the library stays loaded until every handle below is gone.
  std::shared_ptr<const OciClient> client_;
  const OciFunctions& api_;
  EnvHandle env_;
  ErrorHandle error_;
  ServerHandle server_;
  ServiceHandle service_;
  SessionHandle session_;
  ErrorHandle breakError_;  // OCIBreak's, when the client has it
  // Destroyed before the handles they refer to: the session ends, then the server detaches.
  ServerAttachment attachment_;
  BegunSession begun_;
  std::set<OciCursor*> cursors_;  // not owned; each removes itself when it goes
  bool open_ = false;
  CommitMode mode_ = CommitMode::Normal;
  std::atomic<bool> interrupted_ = false;
  mutable TransactionState transaction_ = TransactionState::Open;
};

// One prepared statement. It keeps its SQL text for as long as the statement exists, as the
// client requires. Binds keep their values in buffers of their own until the next Bind. A query's
// columns are learnt from its first execute, which describes the select list in the same round
// trip, and defined once then, except those of types the driver cannot represent, which are left
// out; only a caller that asks for the columns before any execute costs a describe of its own.
class OciCursor : public DriverCursor {
 public:
  OciCursor(std::shared_ptr<OciSession> session, std::string sql)
      : session_(std::move(session)), sql_(std::move(sql)) {
    const OciFunctions& api = session_->Api();
    statement_ = session_->Prepare(sql_, "preparing a statement");
    ub2 type = 0;
    session_->Check(api.OCIAttrGet(statement_.get(), OCI_HTYPE_STMT, &type, nullptr,
                                   OCI_ATTR_STMT_TYPE, session_->Error()),
                    "reading the statement type");
    isQuery_ = type == OCI_STMT_SELECT;
    if (isQuery_) {
      ub4 prefetch = kPrefetchRows;
      session_->Check(api.OCIAttrSet(statement_.get(), OCI_HTYPE_STMT, &prefetch, 0,
                                     OCI_ATTR_PREFETCH_ROWS, session_->Error()),
                      "setting the rows to prefetch");
    }
    session_->Register(this);
  }

  OciCursor(const OciCursor&) = delete;
  OciCursor& operator=(const OciCursor&) = delete;
  ~OciCursor() override {
    session_->Unregister(this);
    statement_.reset();
  }

  // Called by the session before it ends: the statement goes while its session still exists.
  void ReleaseStatement() noexcept { statement_.reset(); }

  void Bind(const std::vector<BindVariable>& variables) override {
    RequireLive();
    const OciFunctions& api = session_->Api();
    for (const BindVariable& variable : variables) {
      // Each name keeps one buffer for the cursor's life (map nodes do not move), refilled and
      // bound again here, so the client never holds the address of a freed value.
      BoundValue& bound = bound_[variable.name];
      bound = BoundValue{};
      Fill(bound, variable);
      const std::string placeholder = ":" + variable.name;
      OCIBind* bind = nullptr;
      session_->Check(api.OCIBindByName2(statement_.get(), &bind, session_->Error(),
                                         reinterpret_cast<const OraText*>(placeholder.data()),
                                         static_cast<sb4>(placeholder.size()), bound.data,
                                         bound.size, bound.type, &bound.indicator, nullptr, nullptr,
                                         0, nullptr, OCI_DEFAULT),
                      "binding " + placeholder);
    }
  }

  void Execute() override {
    RequireLive();
    const OciFunctions& api = session_->Api();
    fetching_ = false;
    hasRow_ = false;
    session_->RefuseIfInterrupted();
    // A statement that changed no row succeeds with a row count of 0; "no data" here is an
    // error raised inside PL/SQL (ORA-01403 from a trigger) and fails like any other.
    const sword status =
        api.OCIStmtExecute(session_->Service(), statement_.get(), session_->Error(),
                           isQuery_ ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (!Succeeded(status)) session_->RefuseIfInterrupted();
    session_->Check(status, "executing a statement");
    // The execute described the select list: reading it is local.
    if (isQuery_ && !described_) DefineColumns();
    fetching_ = isQuery_;
  }

  bool Fetch() override {
    RequireLive();
    hasRow_ = false;
    if (!fetching_) return false;
    const sword status = session_->Api().OCIStmtFetch2(statement_.get(), session_->Error(), 1,
                                                       OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (status == OCI_NO_DATA) {
      fetching_ = false;
      return false;
    }
    session_->Check(status, "fetching a row");
    hasRow_ = true;
    return true;
  }

  std::vector<std::string> ColumnNames() const override {
    DescribeBeforeExecute();
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (const DefinedColumn& column : columns_) names.push_back(column.name);
    return names;
  }

  std::vector<OmittedColumn> OmittedColumns() const override {
    DescribeBeforeExecute();
    return omitted_;
  }

  Value Column(std::size_t index) const override {
    if (index >= columns_.size()) {
      throw EDatabaseError("Column index " + std::to_string(index) + " out of range");
    }
    if (!hasRow_) throw EDatabaseError("No current row");
    const DefinedColumn& column = columns_[index];
    if (column.indicator == -1) return std::monostate{};
    if (column.indicator != 0) {
      throw EDatabaseError("The value of column " + column.name + " was truncated");
    }
    std::string_view text(column.buffer.data(), column.length);
    if (text.empty()) return std::monostate{};
    if (column.isNumber) return NumberValue(text);
    return std::string(text);
  }

  std::int64_t RowsAffected() const override {
    RequireLive();
    ub4 rows = 0;
    session_->Check(session_->Api().OCIAttrGet(statement_.get(), OCI_HTYPE_STMT, &rows, nullptr,
                                               OCI_ATTR_ROW_COUNT, session_->Error()),
                    "reading the row count");
    return rows;
  }

  void Close() override {
    hasRow_ = false;
    if (!fetching_ || !statement_ || !session_->IsOpen()) {
      fetching_ = false;
      return;
    }
    fetching_ = false;
    // A fetch of no rows cancels the open cursor.
    session_->Check(session_->Api().OCIStmtFetch2(statement_.get(), session_->Error(), 0,
                                                  OCI_FETCH_NEXT, 0, OCI_DEFAULT),
                    "closing a query");
  }

 private:
  struct BoundValue {
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    char empty = 0;
    void* data = nullptr;
    sb8 size = 0;
    ub2 type = SQLT_CHR;
    sb2 indicator = 0;
  };

  struct DefinedColumn {
    std::string name;
    ub4 position = 0;  // in the select list, from 1
    bool isNumber = false;
    std::vector<char> buffer;
    sb2 indicator = 0;
    ub4 length = 0;
    ub2 returnCode = 0;
  };

  static void Fill(BoundValue& bound, const BindVariable& variable) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            bound.integer = value;
            bound.data = &bound.integer;
            bound.size = sizeof bound.integer;
            bound.type = SQLT_INT;
          } else if constexpr (std::is_same_v<T, double>) {
            bound.real = value;
            bound.data = &bound.real;
            bound.size = sizeof bound.real;
            bound.type = SQLT_FLT;
          } else if constexpr (std::is_same_v<T, std::string>) {
            bound.text = value;
            bound.data = bound.text.data();
            bound.size = static_cast<sb8>(bound.text.size());
            bound.type = SQLT_CHR;
          }
        },
        variable.value);
    if (bound.data == nullptr || bound.size == 0) {
      // NULL (an empty text is NULL too), typed as the variable is declared, with the full size
      // of that type's buffer: some clients refuse a size of 0 even beside the NULL indicator.
      bound.indicator = -1;
      switch (variable.type) {
        case VariableType::Integer:
          bound.data = &bound.integer;
          bound.size = sizeof bound.integer;
          bound.type = SQLT_INT;
          break;
        case VariableType::Float:
          bound.data = &bound.real;
          bound.size = sizeof bound.real;
          bound.type = SQLT_FLT;
          break;
        case VariableType::String:
          bound.data = &bound.empty;
          bound.size = sizeof bound.empty;
          bound.type = SQLT_CHR;
          break;
      }
    }
  }

  static Value NumberValue(std::string_view text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    std::int64_t integer = 0;
    if (auto [end, error] = std::from_chars(first, last, integer);
        error == std::errc() && end == last) {
      return integer;
    }
    double real = 0;
    if (auto [end, error] = std::from_chars(first, last, real);
        error == std::errc() && end == last) {
      return real;
    }
    return std::string(text);
  }

  // How many bytes a column of a server type takes as text.
  static std::size_t TextCapacity(ub2 serverType, ub2 dataSize) {
    switch (serverType) {
      case SQLT_NUM:
      case SQLT_INT:
      case SQLT_FLT:
      case SQLT_BFLOAT:
      case SQLT_BDOUBLE:
      case SQLT_IBFLOAT:
      case SQLT_IBDOUBLE:
      case SQLT_DAT:
        return 64;
      case SQLT_RID:
      case SQLT_RDD:
        return 8192;
      default:
        // Character data converted to UTF-8 takes at most four bytes per byte on the server.
        return std::max<std::size_t>(std::size_t{dataSize} * 4, 128);
    }
  }

  static bool IsNumberType(ub2 serverType) {
    return serverType == SQLT_NUM || serverType == SQLT_INT || serverType == SQLT_FLT ||
           serverType == SQLT_BFLOAT || serverType == SQLT_BDOUBLE || serverType == SQLT_IBFLOAT ||
           serverType == SQLT_IBDOUBLE;
  }

  // The columns of a query asked for before its first execute: a describe of its own, a round
  // trip the run never pays (it reads the columns after executing).
  void DescribeBeforeExecute() const {
    if (!isQuery_ || described_) return;
    RequireLive();
    const OciFunctions& api = session_->Api();
    session_->Check(api.OCIStmtExecute(session_->Service(), statement_.get(), session_->Error(), 0,
                                       0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
                    "describing a query");
    const_cast<OciCursor*>(this)->DefineColumns();
  }

  // Reads the select list of the described or executed statement and defines its columns.
  void DefineColumns() {
    const OciFunctions& api = session_->Api();
    ub4 count = 0;
    session_->Check(api.OCIAttrGet(statement_.get(), OCI_HTYPE_STMT, &count, nullptr,
                                   OCI_ATTR_PARAM_COUNT, session_->Error()),
                    "reading the column count");
    std::vector<DefinedColumn> columns;
    std::vector<OmittedColumn> omitted;
    columns.reserve(count);
    for (ub4 position = 1; position <= count; ++position) {
      void* param = nullptr;
      session_->Check(
          api.OCIParamGet(statement_.get(), OCI_HTYPE_STMT, session_->Error(), &param, position),
          "describing a column");
      ParamHandle owned(static_cast<OCIParam*>(param), {&api});
      OraText* name = nullptr;
      ub4 nameLength = 0;
      ub2 serverType = 0;
      ub2 dataSize = 0;
      ub1 charsetForm = 0;
      session_->Check(api.OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME,
                                     session_->Error()),
                      "reading a column name");
      session_->Check(api.OCIAttrGet(param, OCI_DTYPE_PARAM, &serverType, nullptr,
                                     OCI_ATTR_DATA_TYPE, session_->Error()),
                      "reading a column type");
      session_->Check(api.OCIAttrGet(param, OCI_DTYPE_PARAM, &dataSize, nullptr, OCI_ATTR_DATA_SIZE,
                                     session_->Error()),
                      "reading a column size");
      if (serverType == SQLT_CLOB) {
        session_->Check(api.OCIAttrGet(param, OCI_DTYPE_PARAM, &charsetForm, nullptr,
                                       OCI_ATTR_CHARSET_FORM, session_->Error()),
                        "reading a column's character set form");
      }
      std::string columnName(reinterpret_cast<const char*>(name), nameLength);
      // Unquoted names come upper case already; quoted ones are made so, as callers expect.
      for (char& c : columnName) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (const std::string_view typeName = UnrepresentableTypeName(serverType, charsetForm);
          !typeName.empty()) {
        omitted.push_back({std::move(columnName), std::string(typeName)});
        continue;
      }
      DefinedColumn& column = columns.emplace_back();
      column.name = std::move(columnName);
      column.position = position;
      column.isNumber = IsNumberType(serverType);
      column.buffer.resize(TextCapacity(serverType, dataSize));
    }
    // The client writes into these buffers at every fetch: they are defined only once the
    // vector has its final size. A column left out is not defined, so nothing of it is fetched.
    for (DefinedColumn& column : columns) {
      OCIDefine* define = nullptr;
      session_->Check(api.OCIDefineByPos2(
                          statement_.get(), &define, session_->Error(), column.position,
                          column.buffer.data(), static_cast<sb8>(column.buffer.size()), SQLT_CHR,
                          &column.indicator, &column.length, &column.returnCode, OCI_DEFAULT),
                      "defining column " + column.name);
    }
    columns_ = std::move(columns);
    omitted_ = std::move(omitted);
    described_ = true;
  }

  void RequireLive() const {
    session_->RequireOpen();
    if (!statement_) throw EDatabaseError("Not logged on");
  }

  std::shared_ptr<OciSession> session_;
  const std::string sql_;  // declared before the statement, so it goes after it
  StatementHandle statement_;
  bool isQuery_ = false;
  bool described_ = false;  // the columns are known and defined
  bool fetching_ = false;
  bool hasRow_ = false;
  std::map<std::string, BoundValue> bound_;
  std::vector<DefinedColumn> columns_;
  std::vector<OmittedColumn> omitted_;
};

void OciSession::ExecuteOnce(const std::string& sql, std::string_view action) {
  RequireOpen();
  // `sql` outlives the statement, which goes at the end of this call.
  const StatementHandle statement = Prepare(sql, action);
  Check(api_.OCIStmtExecute(service_.get(), statement.get(), Error(), 1, 0, nullptr, nullptr,
                            OCI_DEFAULT),
        action);
}

void OciSession::ReleaseCursors() noexcept {
  for (OciCursor* cursor : cursors_) cursor->ReleaseStatement();
}

// The text of a fetched column, "" for NULL.
std::string TextOf(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

std::int64_t NumberOf(const Value& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return static_cast<std::int64_t>(*number);
  const std::string text = TextOf(value);
  std::int64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

BindVariable TextVariable(std::string name, std::string value) {
  return BindVariable{std::move(name), VariableType::String, Value(std::move(value))};
}

// The dictionary's questions of the checks before a run.
constexpr char kServerFactsSql[] =
    "SELECT PARAMETER, VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER IN "
    "('NLS_RDBMS_VERSION', 'NLS_CHARACTERSET', 'NLS_NCHAR_CHARACTERSET')";
constexpr char kColumnsSql[] =
    "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, CHAR_LENGTH, CHAR_USED FROM ALL_TAB_COLUMNS "
    "WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME ORDER BY COLUMN_ID";
constexpr char kTriggersSql[] =
    "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, STATUS FROM ALL_TRIGGERS "
    "WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME ORDER BY TRIGGER_NAME";

std::string RowLockSql(const std::string& table, const std::vector<std::string>& columns) {
  RequireIdentifier(IsPlainTableName(table), "table", table);
  if (columns.empty()) throw EDatabaseError("A row lock needs at least one column");
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    RequireIdentifier(IsPlainIdentifier(columns[i]), "column", columns[i]);
    if (i > 0) sql += ",";
    sql += columns[i];
  }
  sql += " FROM " + table + " WHERE ROWID = :" + kRowidBindName + " FOR UPDATE NOWAIT";
  return sql;
}

class OciConnection : public DriverConnection {
 public:
  explicit OciConnection(std::shared_ptr<OciSession> session) : session_(std::move(session)) {}
  ~OciConnection() override { session_->Abandon(); }

  void Parse(const std::string& sql) override { session_->ParseOnly(sql); }
  void ParseRowLock(const std::string& table, const std::vector<std::string>& columns) override {
    session_->ParseOnly(RowLockSql(table, columns));
  }

  ServerFacts Server() override {
    ServerFacts facts;
    for (const std::vector<Value>& row : Rows(kServerFactsSql, {})) {
      const std::string parameter = TextOf(row[0]);
      if (parameter == "NLS_RDBMS_VERSION") facts.version = TextOf(row[1]);
      if (parameter == "NLS_CHARACTERSET") facts.characterSet = TextOf(row[1]);
      if (parameter == "NLS_NCHAR_CHARACTERSET") facts.nationalCharacterSet = TextOf(row[1]);
    }
    return facts;
  }

  std::vector<ColumnFacts> Columns(const std::string& owner, const std::string& table) override {
    std::vector<ColumnFacts> columns;
    for (const std::vector<Value>& row :
         Rows(kColumnsSql, {TextVariable("OWNER", owner), TextVariable("TABLE_NAME", table)})) {
      ColumnFacts column;
      column.name = TextOf(row[0]);
      column.type = TextOf(row[1]);
      column.characterSemantics = TextOf(row[4]) == "C";
      column.length = NumberOf(column.characterSemantics ? row[3] : row[2]);
      columns.push_back(std::move(column));
    }
    return columns;
  }

  std::vector<TriggerFacts> Triggers(const std::string& owner, const std::string& table) override {
    std::vector<TriggerFacts> triggers;
    for (const std::vector<Value>& row :
         Rows(kTriggersSql, {TextVariable("OWNER", owner), TextVariable("TABLE_NAME", table)})) {
      triggers.push_back({TextOf(row[0]), TextOf(row[1]) + " " + TextOf(row[2]), TextOf(row[3])});
    }
    return triggers;
  }

  std::unique_ptr<DriverCursor> Prepare(const std::string& sql) override {
    session_->RequireOpen();
    return std::make_unique<OciCursor>(session_, sql);
  }

  std::unique_ptr<DriverCursor> PrepareRowLock(const std::string& table,
                                               const std::vector<std::string>& columns) override {
    return Prepare(RowLockSql(table, columns));
  }

  void Commit() override {
    if (mode_ == CommitMode::Normal) session_->Commit();
  }
  void Rollback() override { session_->Rollback(); }

  void Savepoint(const std::string& name) override {
    RequireIdentifier(IsPlainIdentifier(name), "savepoint", name);
    session_->ExecuteOnce("SAVEPOINT " + name, "setting a savepoint");
  }

  void RollbackToSavepoint(const std::string& name) override {
    RequireIdentifier(IsPlainIdentifier(name), "savepoint", name);
    session_->ExecuteOnce("ROLLBACK TO SAVEPOINT " + name, "rolling back to a savepoint");
  }

  void LogOff() override { session_->LogOff(); }
  void Interrupt() noexcept override { session_->Interrupt(); }
  void SetCommitMode(CommitMode mode) override {
    mode_ = mode;
    session_->SetCommitMode(mode);
  }
  TransactionState Transaction() override { return session_->Transaction(); }

 private:
  // Every row of a dictionary query, its columns as fetched.
  std::vector<std::vector<Value>> Rows(const std::string& sql,
                                       const std::vector<BindVariable>& variables) {
    const std::unique_ptr<DriverCursor> cursor = Prepare(sql);
    cursor->Bind(variables);
    cursor->Execute();
    std::vector<std::vector<Value>> rows;
    const std::size_t count = cursor->ColumnNames().size();
    while (cursor->Fetch()) {
      std::vector<Value>& row = rows.emplace_back();
      for (std::size_t i = 0; i < count; ++i) row.push_back(cursor->Column(i));
    }
    cursor->Close();
    return rows;
  }

  std::shared_ptr<OciSession> session_;
  CommitMode mode_ = CommitMode::Normal;
};

// The client of the whole process: loaded at the first LogOn that needs it, then kept. A failed
// load is not kept, so a later LogOn tries again.
std::shared_ptr<const OciClient> ProcessClient() {
  static std::mutex mutex;
  static std::shared_ptr<const OciClient> client;
  std::lock_guard lock(mutex);
  if (!client) client = OciClient::Load(OciLibraryCandidates());
  return client;
}

}  // namespace

OciDriver::OciDriver() = default;
OciDriver::OciDriver(std::vector<std::string> libraryCandidates)
    : candidates_(std::move(libraryCandidates)), ownClient_(true) {}
OciDriver::~OciDriver() = default;

std::shared_ptr<const oci::OciClient> OciDriver::Client() {
  if (!ownClient_) return ProcessClient();
  std::lock_guard lock(mutex_);
  if (!client_) client_ = oci::OciClient::Load(candidates_);
  return client_;
}

std::unique_ptr<DriverConnection> OciDriver::LogOn(const std::string& username,
                                                   const std::string& password,
                                                   const std::string& database) {
  auto session = std::make_shared<OciSession>(Client(), username, password, database);
  return std::make_unique<OciConnection>(std::move(session));
}

}  // namespace zarno::db::oci
