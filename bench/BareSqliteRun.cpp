#include "bench/BareSqliteRun.h"

#include <sqlite3.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "base/tvxstr.h"
#include "db/TenantStatements.h"
#include "onboarding/RunLogTexts.h"
#include "onboarding/WizardBackend.h"

namespace zarno::bench {

namespace {

void Check(sqlite3* db, int rc, std::string_view what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) {
  Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

sqlite3* Connect(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error("cannot open :memory:");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  const std::string attach = "ATTACH DATABASE '" + file + "' AS tvxcs";  // our own temp path
  Exec(db, attach.c_str());
  Exec(db, "PRAGMA tvxcs.journal_mode=WAL");
  Exec(db, "PRAGMA tvxcs.synchronous=NORMAL");
  return db;
}

// One column value of a row, kept in buffers that are reused from row to row.
struct Cell {
  int type = SQLITE_NULL;
  sqlite3_int64 integer = 0;
  double real = 0;
  std::string bytes;  // text or blob
};

// A value the run gives a column: a text (empty is NULL) or a number.
struct Edit {
  std::string_view column;
  std::string_view text;
  int number = 0;
  bool isNumber = false;
};
Edit Text(std::string_view column, std::string_view text) {
  return {column, text, 0, false};
}
Edit Number(std::string_view column, int number) {
  return {column, {}, number, true};
}

// One prepared statement, stepped and reset per use; empty texts bind as NULL, as the driver
// binds them.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    Check(db,
          sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
          sql);
    row_.resize(static_cast<std::size_t>(sqlite3_column_count(stmt_)));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text) {
    if (text.empty()) {
      sqlite3_bind_null(stmt_, index);
    } else {
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    return *this;
  }
  Statement& Bind(int index, int number) {
    sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  Statement& BindInt64(int index, sqlite3_int64 number) {
    sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  Statement& BindFloat(int index, double number) {
    sqlite3_bind_double(stmt_, index, number);
    return *this;
  }

  // Steps to the end; true when there was a row, whose values Row() then holds.
  bool Query() {
    bool found = false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      if (!found) Keep();
      found = true;
    }
    Finish(rc);
    return found;
  }
  // Steps to the end; true when the first row equals `cells` column for column.
  bool QueryEquals(const std::vector<Cell>& cells) {
    int rc = sqlite3_step(stmt_);
    bool equal = rc == SQLITE_ROW;
    for (int i = 0; equal && i < sqlite3_column_count(stmt_); ++i) {
      equal = Equals(i, cells[static_cast<std::size_t>(i)]);
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
    Finish(rc);
    return equal;
  }
  void Execute() { Finish(sqlite3_step(stmt_)); }

  const std::vector<Cell>& Row() const { return row_; }
  const Cell& Column(std::string_view name) { return row_[ColumnIndex(name)]; }

 private:
  void Finish(int rc) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);  // the texts are bound without a copy
    Check(db_, rc, sqlite3_sql(stmt_));
  }
  void Keep() {
    for (std::size_t i = 0; i < row_.size(); ++i) {
      const int column = static_cast<int>(i);
      Cell& cell = row_[i];
      cell.type = sqlite3_column_type(stmt_, column);
      if (cell.type == SQLITE_INTEGER) {
        cell.integer = sqlite3_column_int64(stmt_, column);
      } else if (cell.type == SQLITE_FLOAT) {
        cell.real = sqlite3_column_double(stmt_, column);
      } else if (cell.type != SQLITE_NULL) {
        const void* data = sqlite3_column_blob(stmt_, column);
        cell.bytes.assign(static_cast<const char*>(data),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
      }
    }
  }
  bool Equals(int column, const Cell& cell) const {
    const int type = sqlite3_column_type(stmt_, column);
    if (type != cell.type) return false;
    switch (type) {
      case SQLITE_NULL:
        return true;
      case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt_, column) == cell.integer;
      case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column) == cell.real;
      default: {
        const void* data = sqlite3_column_blob(stmt_, column);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
        return size == cell.bytes.size() && std::memcmp(data, cell.bytes.data(), size) == 0;
      }
    }
  }
  // The index of a result column, looked up once per name.
  std::size_t ColumnIndex(std::string_view name) {
    for (const auto& [known, index] : columnIndexes_) {
      if (known == name) return index;
    }
    for (std::size_t i = 0; i < row_.size(); ++i) {
      const char* columnName = sqlite3_column_name(stmt_, static_cast<int>(i));
      if (sqlite3_stricmp(columnName, std::string(name).c_str()) == 0) {
        columnIndexes_.emplace_back(name, i);
        return i;
      }
    }
    throw std::logic_error("no column " + std::string(name));
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<Cell> row_;
  std::vector<std::pair<std::string_view, std::size_t>> columnIndexes_;  // names are literals
};

// Whether an existing cell already holds what the run would write.
bool Holds(const Cell& cell, const Edit& edit) {
  if (edit.isNumber) return cell.type == SQLITE_INTEGER && cell.integer == edit.number;
  if (edit.text.empty()) return cell.type == SQLITE_NULL;
  return cell.type == SQLITE_TEXT && cell.bytes == edit.text;
}

std::string Sql(std::string_view component) {
  return std::string(db::FindTenantStatement(component).sql);
}

// An editable select with its read-again by ROWID, as the write-back does it.
struct EditableSelect {
  EditableSelect(sqlite3* db, std::string_view component, const std::string& table)
      : select(db, Sql(component)), reread(db, "select * from " + table + " where ROWID = ?1") {}
  Statement select;
  Statement reread;
};

}  // namespace

struct BareSqliteRun::Statements {
  explicit Statements(sqlite3* db)
      : checkCompany(db, Sql("CheckUnternehmenQuery")),
        insertCompany(db, Sql("InsertUnternehmenQuery")),
        emailCompany(db, "EMailUnternehmenQuery", "tvxcs.EMailUnternehmen"),
        insertEmailCompany(db, Sql("InsertEMailUnterehmenQuery")),
        vendor(db, "FirmaQuery", "tvxcs.firmen"),
        insertVendor(db, Sql("InsertFirmaQuery")),
        option(db, "OptionenUpdateQuery", "tvxcs.optionen"),
        insertOption(db, Sql("InsertOptionQuery")),
        begin(db, "BEGIN IMMEDIATE"),
        commit(db, "COMMIT") {}
  Statement checkCompany, insertCompany;
  EditableSelect emailCompany;
  Statement insertEmailCompany;
  EditableSelect vendor;
  Statement insertVendor;
  EditableSelect option;
  Statement insertOption;
  Statement begin, commit;
};

BareSqliteRun::BareSqliteRun(const std::string& file)
    : db_(Connect(file)), statements_(std::make_unique<Statements>(db_)) {}

BareSqliteRun::~BareSqliteRun() {
  statements_.reset();
  sqlite3_close(db_);
}

void BareSqliteRun::Run(const std::vector<BenchEntry>& entries, const std::string& user,
                        onboarding::LineSink& log) {
  Statements& s = *statements_;
  const auto beginWrite = [&] {
    if (!writing_) s.begin.Execute();
    writing_ = true;
  };
  // An existing row: read it again by ROWID, check nobody changed it, compare the new values.
  const auto editExisting = [](EditableSelect& editable, std::initializer_list<Edit> edits) {
    const std::vector<Cell>& row = editable.select.Row();
    const Cell& rowid = row.back();  // the select's last column
    if (!editable.reread.BindInt64(1, rowid.integer).QueryEquals(row))
      throw std::runtime_error("row changed");
    for (const Edit& edit : edits) {
      if (!Holds(editable.select.Column(edit.column), edit))
        throw std::logic_error("the benchmark's runs change no existing row");
    }
  };

  for (const BenchEntry& e : entries) {
    log.DisplayMessage(
        base::TVXFormat(onboarding::kEntryLineFormat, {e.CompanyID, e.VendorID, e.VendorName}));
    log.DisplayMessage("");
    log.DisplayMessage(onboarding::kCheckCompanyLine);
    if (s.checkCompany.Bind(1, kTenant).Bind(2, e.CompanyID).Query()) {
      log.DisplayMessage(onboarding::kCompanyExistsLine);
    } else {
      log.DisplayMessage(onboarding::kCompanyInsertLine);
      beginWrite();
      s.insertCompany.Bind(1, kTenant).Bind(2, e.CompanyID).Bind(3, e.CompanyID);
      for (int i = 4; i <= 13; ++i) s.insertCompany.Bind(i, std::string_view());
      s.insertCompany.Bind(14, 0).Execute();
    }

    log.DisplayMessage(onboarding::kCheckEMailCompanyLine);
    if (s.emailCompany.select.BindFloat(1, kTenant).Bind(2, e.CompanyID).Query()) {
      log.DisplayMessage(onboarding::kEMailCompanyEditLine);
      editExisting(s.emailCompany,
                   {Text("EMAILADRESSE", e.CompanyEMailAddress), Number("DATEIFORMAT", 1),
                    Text("EMAILSYSTEM", "TVX"), Number("ENCRYPTIONMETHOD", 3),
                    Number("MAXEMAILSIZEINMB", 0), Text("MESSAGEQUEUENAME", e.CompanyMessageQueue),
                    Text("DATENTRANSFERMEDIUM", "MSG-Queue")});
    } else {
      log.DisplayMessage(onboarding::kEMailCompanyInsertLine);
      beginWrite();
      s.insertEmailCompany.Bind(1, kTenant)
          .Bind(2, e.CompanyID)
          .Bind(3, e.CompanyID)
          .Bind(4, e.CompanyEMailAddress)
          .Bind(5, 1)
          .Bind(6, std::string_view("TVX"))
          .Bind(7, 3)
          .Bind(8, 0)
          .Bind(9, e.CompanyMessageQueue)
          .Bind(10, std::string_view("MSG-Queue"))
          .Execute();
    }

    log.DisplayMessage(onboarding::kVendorLine);
    if (s.vendor.select.Bind(1, kTenant).Bind(2, e.CompanyID).Bind(3, e.VendorID).Query()) {
      log.DisplayMessage(onboarding::kVendorEditLine);
      editExisting(
          s.vendor,
          {Text("DATENTRANSFERMEDIUM", "MSG-Queue"), Text("DATENTRANSFERPROTOKOLL", ""),
           Text("DATEIFORMAT", "BS-KS XML"), Text("ZIPWAREPASSWORT", e.ZIPPassword),
           Text("EMAILPIN", e.EMailPin), Text("MESSAGEQUEUENAME", e.ContractorMessageQueue),
           Text("MESSAGEQUEUEUSERNAME", e.MessageQueueUserID),
           Text("MESSAGEQUEUEPASSWORD", e.MessageQueuePassword), Number("EMAILINAKTIV", 0),
           Number("STLVNICHTSENDEN", 0), Number("LOCKRELEASE", 0)});
    } else {
      log.DisplayMessage(onboarding::kVendorInsertLine);
      beginWrite();
      s.insertVendor.Bind(1, kTenant)
          .Bind(2, e.CompanyID)
          .Bind(3, e.VendorID)
          .Bind(4, e.VendorName)
          .Bind(5, std::string_view("MSG-Queue"))
          .Bind(6, std::string_view())
          .Bind(7, std::string_view("BS-KS XML"))
          .Bind(8, std::string_view())
          .Bind(9, e.ZIPPassword)
          .Bind(10, e.EMailPin)
          .Bind(11, e.ContractorMessageQueue)
          .Bind(12, e.MessageQueueUserID)
          .Bind(13, e.MessageQueuePassword)
          .Bind(14, 0)
          .Bind(15, 0)
          .Bind(16, 0)
          .Execute();
    }
  }

  for (const std::string_view username : {std::string_view(user), std::string_view("TVXBATCH")}) {
    for (const std::string_view optionId : {"MESSAGEQUEUEAKTIV", "CONTRACTORMESSAGEQUEUE"}) {
      if (s.option.select.Bind(1, kTenant).Bind(2, username).Bind(3, optionId).Query()) {
        editExisting(s.option, {Text("WERT", "True")});
      } else {
        beginWrite();
        s.insertOption.Bind(1, kTenant)
            .Bind(2, username)
            .Bind(3, optionId)
            .Bind(4, std::string_view("True"))
            .Execute();
      }
    }
  }

  log.Flush();
  if (writing_) s.commit.Execute();
  writing_ = false;
}

void ClearOnboardingRows(const std::string& file) {
  sqlite3* db = Connect(file);
  try {
    Exec(db,
         "BEGIN IMMEDIATE; DELETE FROM tvxcs.unternehmen; DELETE FROM tvxcs.EMailUnternehmen; "
         "DELETE FROM tvxcs.firmen; DELETE FROM tvxcs.optionen; COMMIT");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

}  // namespace zarno::bench
