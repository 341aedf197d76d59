// The onboarding run's statements for one entry (company check and insert, e-mail company and
// vendor found and posted or inserted, four option rows), through the access layer over the
// embedded driver and, for comparison, the same SQL through the bare SQLite API in the same
// process: statements prepared once, bound, stepped and reset; the same re-read, lock,
// update-by-ROWID and commit steps a post performs; the same journal and synchronous settings.
// Each iteration handles a batch of entries; the summary gives the cost per entry of each side
// and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "db/DriverDirectory.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/TenantStatements.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"

namespace {

using zarno::db::OracleDataSet;
using zarno::db::OracleQuery;
using zarno::db::TenantSession;
using zarno::db::TenantSessionName;

constexpr int kTenant = 1;
constexpr int kEntriesPerBatch = 100;
constexpr char kUser[] = "BENCH";
constexpr char kPassword[] = "bench-password";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
  std::exit(2);
}

// What one entry writes; `generation` changes the values a post writes, so that posting the
// entry again with another generation changes its rows.
struct Entry {
  std::string companyId, vendorId, vendorName, companyEMail, companyQueue, contractorQueue,
      queueUser, queuePassword, zipPassword, emailPin, optionUser, batchUser, optionValue;
};

Entry MakeEntry(const std::string& key, int generation) {
  const std::string g = std::to_string(generation);
  Entry e;
  e.companyId = "C" + key;
  e.vendorId = "V" + key;
  e.vendorName = "Vendor " + key;
  e.companyEMail = "company" + key + "-" + g + "@example.test";
  e.companyQueue = "company.queue." + key + "." + g;
  e.contractorQueue = "contractor.queue." + key;
  e.queueUser = "mq-user-" + key;
  e.queuePassword = "mq-password-" + key + "-" + g;
  e.zipPassword = "zip-" + key + "-" + g;
  e.emailPin = "pin-" + g;
  // Distinct users per entry, so that new entries also insert their four option rows.
  e.optionUser = "U" + key;
  e.batchUser = "B" + key;
  e.optionValue = generation % 2 == 0 ? "True" : "False";
  return e;
}

std::vector<Entry> MakeBatch(const std::string& prefix, int generation) {
  std::vector<Entry> batch;
  for (int i = 0; i < kEntriesPerBatch; ++i) {
    batch.push_back(MakeEntry(prefix + "-" + std::to_string(i), generation));
  }
  return batch;
}

constexpr const char* kOptionIds[] = {"MESSAGEQUEUEAKTIV", "CONTRACTORMESSAGEQUEUE"};

// A tenant database file in a folder of its own, removed at the end.
class TenantFile {
 public:
  TenantFile() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx-db-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "tenant.db").string();
    zarno::db::sqlite::CreateEmbeddedTenantDatabase(file_);
    zarno::db::sqlite::AddEmbeddedAccount(file_, kUser, kPassword);
  }
  ~TenantFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TenantFile(const TenantFile&) = delete;
  TenantFile& operator=(const TenantFile&) = delete;
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path dir_;
  std::string file_;
};

// The access layer ---------------------------------------------------------------------------

// A variable or field and its value, as the onboarding run passes them.
struct Assignment {
  std::string_view name;
  std::variant<std::string_view, int> value;
};
using Assignments = std::initializer_list<Assignment>;

void Bind(zarno::db::OracleStatementBase& statement, Assignments assignments) {
  statement.ClearVariables();
  for (const Assignment& a : assignments) {
    std::visit([&](const auto& v) { statement.SetVariable(a.name, v); }, a.value);
  }
}

void SetFields(OracleDataSet& dataSet, Assignments assignments) {
  for (const Assignment& a : assignments) {
    zarno::db::OracleField& field = dataSet.FieldByName(a.name);
    if (const auto* text = std::get_if<std::string_view>(&a.value)) {
      field.SetAsString(*text);
    } else {
      field.SetAsInteger(std::get<int>(a.value));
    }
  }
}

void EditOrInsert(OracleDataSet& lookup, Assignments keys, Assignments edits, OracleQuery& insert,
                  Assignments inserts) {
  Bind(lookup, keys);
  lookup.Open();
  if (!lookup.Eof()) {
    lookup.Edit();
    SetFields(lookup, edits);
    lookup.Post();
    lookup.Close();
    return;
  }
  lookup.Close();
  Bind(insert, inserts);
  try {
    insert.Execute();
  } catch (const std::exception& e) {
    Fail(std::string("insert: ") + e.what());
  }
}

class LayerSide {
 public:
  explicit LayerSide(const std::string& file)
      : directory_(driver_), session_(TenantSessionName::TVXOracleSession, directory_) {
    zarno::db::OracleSession& s = session_.Session();
    s.LogonUsername = kUser;
    s.LogonPassword = kPassword;
    s.LogonDatabase = file;
    s.LogOn();
  }

  std::string Pragma(const std::string& name) {
    OracleDataSet pragma(session_.Session(), "PRAGMA tvxcs." + name);
    pragma.Open();
    return pragma.Eof() ? std::string() : pragma.Fields().at(0).AsString();
  }

  void RunEntry(const Entry& e) {
    Company(e);
    EMailCompany(e);
    Vendor(e);
    Options(e);
  }
  // The run's closing commit.
  void Commit() { session_.Session().Connection().Commit(); }

 private:
  void Company(const Entry& e) {
    OracleDataSet& check = session_.DataSet("CheckUnternehmenQuery");
    Bind(check, {{"MANDANT", kTenant}, {"KENNUNGUNTERNEHMEN", e.companyId}});
    check.Open();
    if (!check.Eof()) {
      check.Close();
      return;
    }
    check.Close();
    OracleQuery& insert = session_.Query("InsertUnternehmenQuery");
    Bind(insert, {{"MANDANT", kTenant},
                  {"KENNUNGUNTERNEHMEN", e.companyId},
                  {"KURZNAME", e.companyId},
                  {"FORMATAUFTRAGSNUMMER", ""},
                  {"FORMATRAHMENVERTRAGSNUMMER", ""},
                  {"FORMATPARTNERNUMMER", ""},
                  {"FORMATANSPRECHPARTNER", ""},
                  {"FORMATPROJEKT", ""},
                  {"FORMATTECHNISCHERPLATZ", ""},
                  {"FORMATANFRAGENUMMER", ""},
                  {"FORMATANGEBOTSNUMMER", ""},
                  {"FORMATKOMMISSION", ""},
                  {"FORMATGERUESTNUMMER", ""},
                  {"ABBAUAUFMASSNUMMER", 0}});
    insert.Execute();
  }

  void EMailCompany(const Entry& e) {
    EditOrInsert(session_.DataSet("EMailUnternehmenQuery"),
                 {{"Mandant", kTenant}, {"KennungUnternehmen", e.companyId}},
                 {{"EMAILADRESSE", e.companyEMail},
                  {"DATEIFORMAT", 1},
                  {"EMAILSYSTEM", "TVX"},
                  {"ENCRYPTIONMETHOD", 3},
                  {"MAXEMAILSIZEINMB", 0},
                  {"MESSAGEQUEUENAME", e.companyQueue},
                  {"DATENTRANSFERMEDIUM", "MSG-Queue"}},
                 session_.Query("InsertEMailUnterehmenQuery"),
                 {{"MANDANT", kTenant},
                  {"KENNUNGUNTERNEHMEN", e.companyId},
                  {"BEZEICHNUNG", e.companyId},
                  {"EMAILADRESSE", e.companyEMail},
                  {"DATEIFORMAT", 1},
                  {"EMAILSYSTEM", "TVX"},
                  {"ENCRYPTIONMETHOD", 3},
                  {"MAXEMAILSIZEINMB", 0},
                  {"MESSAGEQUEUENAME", e.companyQueue},
                  {"DATENTRANSFERMEDIUM", "MSG-Queue"}});
  }

  void Vendor(const Entry& e) {
    EditOrInsert(
        session_.DataSet("FirmaQuery"),
        {{"Mandant", kTenant}, {"KennungUnternehmen", e.companyId}, {"Partnernummer", e.vendorId}},
        {{"DATENTRANSFERMEDIUM", "MSG-Queue"},
         {"DATENTRANSFERPROTOKOLL", ""},
         {"DATEIFORMAT", "BS-KS XML"},
         {"ZIPWAREPASSWORT", e.zipPassword},
         {"EMAILPIN", e.emailPin},
         {"MESSAGEQUEUENAME", e.contractorQueue},
         {"MESSAGEQUEUEUSERNAME", e.queueUser},
         {"MESSAGEQUEUEPASSWORD", e.queuePassword},
         {"EMAILINAKTIV", 0},
         {"STLVNICHTSENDEN", 0},
         {"LOCKRELEASE", 0}},
        session_.Query("InsertFirmaQuery"),
        {{"Mandant", kTenant},
         {"KennungUnternehmen", e.companyId},
         {"Partnernummer", e.vendorId},
         {"Kurzname", e.vendorName},
         {"DATENTRANSFERMEDIUM", "MSG-Queue"},
         {"DATENTRANSFERPROTOKOLL", ""},
         {"DATEIFORMAT", "BS-KS XML"},
         {"EMAILADRESSE", ""},
         {"ZIPWAREPASSWORT", e.zipPassword},
         {"EMAILPIN", e.emailPin},
         {"MESSAGEQUEUENAME", e.contractorQueue},
         {"MESSAGEQUEUEUSERNAME", e.queueUser},
         {"MESSAGEQUEUEPASSWORD", e.queuePassword},
         {"EMAILINAKTIV", 0},
         {"STLVNICHTSENDEN", 0},
         {"LOCKRELEASE", 0}});
  }

  void Options(const Entry& e) {
    for (const std::string* user : {&e.optionUser, &e.batchUser}) {
      for (const char* optionId : kOptionIds) {
        EditOrInsert(session_.DataSet("OptionenUpdateQuery"),
                     {{"Mandant", kTenant}, {"Username", *user}, {"OptionID", optionId}},
                     {{"WERT", e.optionValue}}, session_.Query("InsertOptionQuery"),
                     {{"Mandant", kTenant},
                      {"Username", *user},
                      {"OptionID", optionId},
                      {"Wert", e.optionValue}});
      }
    }
  }

  zarno::db::sqlite::EmbeddedDriver driver_;
  zarno::db::SingleDriverDirectory directory_;
  TenantSession session_;
};

// The bare SQLite API --------------------------------------------------------------------------

struct CloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDb>;

void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Fail(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// A statement prepared once; parameters are found by name once, then bound by index.
class BareStatement {
 public:
  BareStatement() = default;
  BareStatement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr),
          "prepare");
    statement_.reset(raw);
  }
  sqlite3_stmt* Handle() const { return statement_.get(); }
  void Text(int index, std::string_view text) const {
    if (text.empty()) {
      sqlite3_bind_null(Handle(), index);
    } else {
      sqlite3_bind_text(Handle(), index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }
  void Int(int index, std::int64_t number) const { sqlite3_bind_int64(Handle(), index, number); }
  int Step() const {
    const int rc = sqlite3_step(Handle());
    Check(db_, rc, "step");
    return rc;
  }
  void StepDone() const {
    if (Step() != SQLITE_DONE) Fail("statement returned rows");
    sqlite3_reset(Handle());
  }
  void Reset() const { sqlite3_reset(Handle()); }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// A value the run writes into a field.
using NewValue = std::variant<std::string_view, std::int64_t>;

// A column value as read: its type and its bytes (text) or number.
struct ReadValue {
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  std::string text;

  void Load(sqlite3_stmt* s, int column) {
    type = sqlite3_column_type(s, column);
    if (type == SQLITE_INTEGER) {
      integer = sqlite3_column_int64(s, column);
    } else if (type != SQLITE_NULL) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
      text.assign(bytes != nullptr ? bytes : "",
                  static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    }
  }
  bool Same(sqlite3_stmt* s, int column) const {
    const int t = sqlite3_column_type(s, column);
    if (t != type) return false;
    if (t == SQLITE_INTEGER) return sqlite3_column_int64(s, column) == integer;
    if (t == SQLITE_NULL) return true;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    return static_cast<std::size_t>(sqlite3_column_bytes(s, column)) == text.size() &&
           text.compare(0, text.size(), bytes != nullptr ? bytes : "", text.size()) == 0;
  }
  bool Same(const NewValue& value) const {
    if (const auto* t = std::get_if<std::string_view>(&value)) {
      if (t->empty()) return type == SQLITE_NULL;
      return type == SQLITE_TEXT && text == *t;
    }
    return type == SQLITE_INTEGER && integer == std::get<std::int64_t>(value);
  }
};

class BareConnection;

// An editable select with what a post needs: the row read at the select, the re-read by ROWID
// and an update per set of changed columns.
class BareEditable {
 public:
  BareEditable(BareConnection& connection, std::string_view select, const char* table,
               std::vector<const char*> writtenColumns);

  BareStatement& Select() { return select_; }
  // Steps the select; true and the row kept when there is one.
  bool Found();
  // The post of `values` (for the written columns, in their order).
  void EditAndPost(std::initializer_list<NewValue> values);

 private:
  void CompareByRowid();
  BareStatement& Update(std::uint32_t changedMask);

  BareConnection& connection_;
  BareStatement select_;
  BareStatement reread_;
  std::string table_;
  std::vector<std::string> columns_;  // data columns of the select, without ROWID
  std::vector<int> written_;          // indexes of the written columns in columns_
  std::vector<const char*> writtenNames_;
  std::vector<ReadValue> row_;
  std::int64_t rowid_ = 0;
  std::unordered_map<std::uint32_t, BareStatement> updates_;
};

class BareConnection {
 public:
  explicit BareConnection(const std::string& file, const std::string& journalMode,
                          const std::string& synchronous) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      Fail("open");
    }
    db_.reset(raw);
    sqlite3_busy_timeout(Database(), kBusyTimeoutMs);
    BareStatement attach(Database(), "ATTACH DATABASE ?1 AS tvxcs");
    const std::string uri = "file:" + std::filesystem::absolute(file).string() + "?mode=rw";
    attach.Text(1, uri);
    attach.StepDone();
    Exec("PRAGMA tvxcs.journal_mode=" + journalMode);
    Exec("PRAGMA tvxcs.synchronous=" + synchronous);

    using zarno::db::FindTenantStatement;
    check_ = BareStatement(Database(), FindTenantStatement("CheckUnternehmenQuery").sql);
    insertCompany_ = BareStatement(Database(), FindTenantStatement("InsertUnternehmenQuery").sql);
    insertEMail_ = BareStatement(Database(), FindTenantStatement("InsertEMailUnterehmenQuery").sql);
    insertVendor_ = BareStatement(Database(), FindTenantStatement("InsertFirmaQuery").sql);
    insertOption_ = BareStatement(Database(), FindTenantStatement("InsertOptionQuery").sql);
    email_ = std::make_unique<BareEditable>(
        *this, FindTenantStatement("EMailUnternehmenQuery").sql, "tvxcs.EMailUnternehmen",
        std::vector<const char*>{"EMAILADRESSE", "DATEIFORMAT", "EMAILSYSTEM", "ENCRYPTIONMETHOD",
                                 "MAXEMAILSIZEINMB", "MESSAGEQUEUENAME", "DATENTRANSFERMEDIUM"});
    vendor_ = std::make_unique<BareEditable>(
        *this, FindTenantStatement("FirmaQuery").sql, "tvxcs.firmen",
        std::vector<const char*>{"DATENTRANSFERMEDIUM", "DATENTRANSFERPROTOKOLL", "DATEIFORMAT",
                                 "ZIPWAREPASSWORT", "EMAILPIN", "MESSAGEQUEUENAME",
                                 "MESSAGEQUEUEUSERNAME", "MESSAGEQUEUEPASSWORD", "EMAILINAKTIV",
                                 "STLVNICHTSENDEN", "LOCKRELEASE"});
    option_ = std::make_unique<BareEditable>(*this, FindTenantStatement("OptionenUpdateQuery").sql,
                                             "tvxcs.optionen", std::vector<const char*>{"WERT"});
    begin_ = BareStatement(Database(), "BEGIN IMMEDIATE");
    savepoint_ = BareStatement(Database(), "SAVEPOINT ZARNO_POST");
    commit_ = BareStatement(Database(), "COMMIT");
  }

  sqlite3* Database() const { return db_.get(); }

  std::string Pragma(const std::string& name) {
    BareStatement pragma(Database(), "PRAGMA tvxcs." + name);
    std::string value;
    if (pragma.Step() == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(pragma.Handle(), 0));
    }
    return value;
  }

  // The write transaction begins at the first write; `wait` false fails at once on a busy file.
  void BeginWrite(bool wait) {
    if (sqlite3_get_autocommit(Database()) == 0) return;
    if (!wait) sqlite3_busy_timeout(Database(), 0);
    begin_.StepDone();
    if (!wait) sqlite3_busy_timeout(Database(), kBusyTimeoutMs);
  }
  // The post's savepoint and row lock.
  void LockForPost() {
    BeginWrite(false);
    savepoint_.StepDone();
  }
  void Commit() {
    if (sqlite3_get_autocommit(Database()) == 0) commit_.StepDone();
  }

  void RunEntry(const Entry& e) {
    Company(e);
    EMailCompany(e);
    Vendor(e);
    Options(e);
  }

 private:
  static constexpr int kBusyTimeoutMs = 5000;

  void Exec(const std::string& sql) {
    Check(Database(), sqlite3_exec(Database(), sql.c_str(), nullptr, nullptr, nullptr),
          sql.c_str());
  }

  void Company(const Entry& e) {
    const BareStatement& check = check_;
    sqlite3_clear_bindings(check.Handle());
    check.Int(1, kTenant);
    check.Text(2, e.companyId);
    const bool exists = check.Step() == SQLITE_ROW;
    check.Reset();
    if (exists) return;
    const BareStatement& insert = insertCompany_;
    sqlite3_clear_bindings(insert.Handle());
    insert.Int(1, kTenant);
    insert.Text(2, e.companyId);
    insert.Text(3, e.companyId);
    // The ten formats stay NULL; ABBAUAUFMASSNUMMER is the 14th.
    insert.Int(14, 0);
    BeginWrite(true);
    insert.StepDone();
  }

  void EMailCompany(const Entry& e) {
    BareStatement& select = email_->Select();
    sqlite3_clear_bindings(select.Handle());
    sqlite3_bind_double(select.Handle(), 1, kTenant);
    select.Text(2, e.companyId);
    if (email_->Found()) {
      email_->EditAndPost({e.companyEMail, std::int64_t{1}, "TVX", std::int64_t{3}, std::int64_t{0},
                           e.companyQueue, "MSG-Queue"});
      return;
    }
    const BareStatement& insert = insertEMail_;
    sqlite3_clear_bindings(insert.Handle());
    insert.Int(1, kTenant);
    insert.Text(2, e.companyId);
    insert.Text(3, e.companyId);
    insert.Text(4, e.companyEMail);
    insert.Int(5, 1);
    insert.Text(6, "TVX");
    insert.Int(7, 3);
    insert.Int(8, 0);
    insert.Text(9, e.companyQueue);
    insert.Text(10, "MSG-Queue");
    BeginWrite(true);
    insert.StepDone();
  }

  void Vendor(const Entry& e) {
    BareStatement& select = vendor_->Select();
    sqlite3_clear_bindings(select.Handle());
    select.Int(1, kTenant);
    select.Text(2, e.companyId);
    select.Text(3, e.vendorId);
    if (vendor_->Found()) {
      vendor_->EditAndPost({"MSG-Queue", "", "BS-KS XML", e.zipPassword, e.emailPin,
                            e.contractorQueue, e.queueUser, e.queuePassword, std::int64_t{0},
                            std::int64_t{0}, std::int64_t{0}});
      return;
    }
    const BareStatement& insert = insertVendor_;
    sqlite3_clear_bindings(insert.Handle());
    insert.Int(1, kTenant);
    insert.Text(2, e.companyId);
    insert.Text(3, e.vendorId);
    insert.Text(4, e.vendorName);
    insert.Text(5, "MSG-Queue");
    insert.Text(7, "BS-KS XML");
    insert.Text(9, e.zipPassword);
    insert.Text(10, e.emailPin);
    insert.Text(11, e.contractorQueue);
    insert.Text(12, e.queueUser);
    insert.Text(13, e.queuePassword);
    insert.Int(14, 0);
    insert.Int(15, 0);
    insert.Int(16, 0);
    BeginWrite(true);
    insert.StepDone();
  }

  void Options(const Entry& e) {
    for (const std::string* user : {&e.optionUser, &e.batchUser}) {
      for (const char* optionId : kOptionIds) {
        BareStatement& select = option_->Select();
        sqlite3_clear_bindings(select.Handle());
        select.Int(1, kTenant);
        select.Text(2, *user);
        select.Text(3, optionId);
        if (option_->Found()) {
          option_->EditAndPost({e.optionValue});
          continue;
        }
        const BareStatement& insert = insertOption_;
        sqlite3_clear_bindings(insert.Handle());
        insert.Int(1, kTenant);
        insert.Text(2, *user);
        insert.Text(3, optionId);
        insert.Text(4, e.optionValue);
        BeginWrite(true);
        insert.StepDone();
      }
    }
  }

  DatabaseHandle db_;
  BareStatement check_, insertCompany_, insertEMail_, insertVendor_, insertOption_;
  std::unique_ptr<BareEditable> email_, vendor_, option_;
  BareStatement begin_, savepoint_, commit_;
};

BareEditable::BareEditable(BareConnection& connection, std::string_view select, const char* table,
                           std::vector<const char*> writtenColumns)
    : connection_(connection),
      select_(connection.Database(), select),
      table_(table),
      writtenNames_(std::move(writtenColumns)) {
  sqlite3_stmt* s = select_.Handle();
  const int count = sqlite3_column_count(s);
  for (int i = 0; i < count - 1; ++i) columns_.emplace_back(sqlite3_column_name(s, i));
  row_.resize(columns_.size());
  std::string sql = "select ";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? "," : "") + columns_[i];
  sql += " from " + table_ + " where ROWID = :ROWID_";
  reread_ = BareStatement(connection.Database(), sql);
  for (const char* name : writtenNames_) {
    int index = -1;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (sqlite3_stricmp(columns_[i].c_str(), name) == 0) index = static_cast<int>(i);
    }
    if (index < 0) Fail(std::string("no column ") + name);
    written_.push_back(index);
  }
}

bool BareEditable::Found() {
  sqlite3_stmt* s = select_.Handle();
  const bool found = select_.Step() == SQLITE_ROW;
  if (found) {
    for (std::size_t i = 0; i < row_.size(); ++i) row_[i].Load(s, static_cast<int>(i));
    rowid_ = sqlite3_column_int64(s, static_cast<int>(row_.size()));
  }
  select_.Reset();
  return found;
}

void BareEditable::CompareByRowid() {
  reread_.Int(1, rowid_);
  if (reread_.Step() != SQLITE_ROW) Fail("row deleted");
  for (std::size_t i = 0; i < row_.size(); ++i) {
    if (!row_[i].Same(reread_.Handle(), static_cast<int>(i))) Fail("row changed");
  }
  reread_.Reset();
}

BareStatement& BareEditable::Update(std::uint32_t changedMask) {
  auto found = updates_.find(changedMask);
  if (found != updates_.end()) return found->second;
  std::string sql = "update " + table_ + " set ";
  int parameter = 0;
  for (std::size_t i = 0; i < writtenNames_.size(); ++i) {
    if ((changedMask & (1u << i)) == 0) continue;
    if (parameter > 0) sql += ", ";
    ++parameter;
    sql += std::string(writtenNames_[i]) + " = ?" + std::to_string(parameter);
  }
  sql += " where ROWID = ?" + std::to_string(++parameter);
  return updates_.emplace(changedMask, BareStatement(connection_.Database(), sql)).first->second;
}

void BareEditable::EditAndPost(std::initializer_list<NewValue> list) {
  const NewValue* values = list.begin();
  CompareByRowid();  // Edit
  std::uint32_t changed = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!row_[static_cast<std::size_t>(written_[i])].Same(values[i])) changed |= 1u << i;
  }
  if (changed == 0) return;
  connection_.LockForPost();
  CompareByRowid();
  BareStatement& update = Update(changed);
  int parameter = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if ((changed & (1u << i)) == 0) continue;
    ++parameter;
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      update.Text(parameter, *text);
    } else {
      update.Int(parameter, std::get<std::int64_t>(values[i]));
    }
  }
  update.Int(++parameter, rowid_);
  update.StepDone();
  if (sqlite3_changes(connection_.Database()) != 1) Fail("row deleted");
  connection_.Commit();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if ((changed & (1u << i)) == 0) continue;
    ReadValue& read = row_[static_cast<std::size_t>(written_[i])];
    if (const auto* text = std::get_if<std::string_view>(&values[i])) {
      read.type = text->empty() ? SQLITE_NULL : SQLITE_TEXT;
      read.text.assign(*text);
    } else {
      read.type = SQLITE_INTEGER;
      read.integer = std::get<std::int64_t>(values[i]);
    }
  }
}

// The benchmarks ----------------------------------------------------------------------------

enum class Rows { New, ExistingChanged, ExistingUnchanged };

// Both sides over their own tenant file, with the driver's journal and synchronous settings
// read from the layer's connection and set on the bare one.
struct Sides {
  TenantFile layerFile;
  TenantFile bareFile;
  LayerSide layer{layerFile.File()};
  std::unique_ptr<BareConnection> bare;
  std::string journalMode, synchronous;

  Sides() {
    journalMode = layer.Pragma("journal_mode");
    synchronous = layer.Pragma("synchronous");
    layer.Commit();
    bare = std::make_unique<BareConnection>(bareFile.File(), journalMode, synchronous);
    if (bare->Pragma("journal_mode") != journalMode || bare->Pragma("synchronous") != synchronous) {
      Fail("the bare connection does not take the driver's settings");
    }
  }
};

template <typename Side>
[[gnu::noinline]] void RunBatch(Side& side, const std::vector<Entry>& batch) {
  for (const Entry& e : batch) side.RunEntry(e);
  side.Commit();
}

template <bool kLayer>
void BM_Entries(benchmark::State& state) {
  const auto rows = static_cast<Rows>(state.range(0));
  Sides sides;
  const auto run = [&](const std::vector<Entry>& batch) {
    if constexpr (kLayer) {
      RunBatch(sides.layer, batch);
    } else {
      RunBatch(*sides.bare, batch);
    }
  };
  // The existing rows, written once before timing.
  const std::vector<Entry> existing[] = {MakeBatch("E", 0), MakeBatch("E", 1)};
  if (rows != Rows::New) run(existing[0]);
  int batchNumber = 0;
  for (auto _ : state) {
    ++batchNumber;
    if (rows == Rows::New) {
      state.PauseTiming();
      const std::vector<Entry> batch = MakeBatch("N" + std::to_string(batchNumber), 0);
      state.ResumeTiming();
      run(batch);
    } else if (rows == Rows::ExistingChanged) {
      run(existing[batchNumber % 2]);
    } else {
      run(existing[0]);
    }
  }
  state.SetLabel("synchronous=" + sides.synchronous + " journal=" + sides.journalMode);
}

void RowsArguments(benchmark::internal::Benchmark* b) {
  b->ArgName("rows");
  for (Rows rows : {Rows::New, Rows::ExistingChanged, Rows::ExistingUnchanged}) {
    b->Arg(static_cast<int>(rows));
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Entries<true>)->Name("Layer")->Apply(RowsArguments);
BENCHMARK(BM_Entries<false>)->Name("BareSqlite")->Apply(RowsArguments);

// Prints the console figures, then per entry each side and the layer's cost relative to the
// bare API, in wall-clock time (what the operator waits) and in CPU time (less disturbed by other
// load on the machine).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Single runs, or the median of repeated ones.
      const bool use = run.run_type == Run::RT_Iteration ||
                       (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median");
      if (!use || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/real_time"));
      const double toMicrosecondsPerEntry =
          1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit) / kEntriesPerBatch;
      perEntry_[name] = {run.GetAdjustedRealTime() * toMicrosecondsPerEntry,
                         run.GetAdjustedCPUTime() * toMicrosecondsPerEntry};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    static constexpr const char* kRowNames[] = {"new rows", "existing rows, changed",
                                                "existing rows, unchanged"};
    std::printf(
        "\nPer entry in us (%d entries per batch)  wall: layer    bare  ratio   "
        "CPU: layer    bare  ratio\n",
        kEntriesPerBatch);
    bool allMet = true;
    int compared = 0;
    for (int rows = 0; rows < 3; ++rows) {
      const std::string suffix = "/rows:" + std::to_string(rows);
      const auto layer = perEntry_.find("Layer" + suffix);
      const auto bare = perEntry_.find("BareSqlite" + suffix);
      if (layer == perEntry_.end() || bare == perEntry_.end()) continue;
      const double wallRatio = layer->second.wall / bare->second.wall;
      const double cpuRatio = layer->second.cpu / bare->second.cpu;
      ++compared;
      allMet = allMet && wallRatio <= 1.5;
      std::printf("  %-36s %11.1f %7.1f %6.2f %11.1f %7.1f %6.2f\n", kRowNames[rows],
                  layer->second.wall, bare->second.wall, wallRatio, layer->second.cpu,
                  bare->second.cpu, cpuRatio);
    }
    std::printf("Target: layer at most 1.5 times the bare API (wall): %s\n", compared == 0
                                                                                 ? "not measured"
                                                                             : allMet ? "met"
                                                                                      : "MISSED");
  }

 private:
  struct PerEntry {
    double wall = 0;
    double cpu = 0;
  };
  std::map<std::string, PerEntry> perEntry_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
