#include "bench/BareSqliteRun.h"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "db/TenantStatements.h"

namespace tvx::bench {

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

using Row = std::vector<std::optional<std::string>>;

// One prepared statement, stepped and reset per use; empty texts bind as NULL, as the driver
// binds them.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    Check(db,
          sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
          sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text) {
    if (text.empty()) {
      sqlite3_bind_null(stmt_, index);
    } else {
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& Bind(int index, int number) {
    sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  Statement& BindFloat(int index, double number) {
    sqlite3_bind_double(stmt_, index, number);
    return *this;
  }

  // Steps to the end; returns the first row, if any.
  std::optional<Row> Query() {
    std::optional<Row> first;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      if (!first) first = Current();
    }
    Check(db_, rc, sqlite3_sql(stmt_));
    sqlite3_reset(stmt_);
    return first;
  }
  void Execute() {
    Check(db_, sqlite3_step(stmt_), sqlite3_sql(stmt_));
    sqlite3_reset(stmt_);
  }
  // The index of a result column, looked up once per name.
  int ColumnIndex(std::string_view name) {
    for (const auto& [known, index] : columnIndexes_) {
      if (known == name) return index;
    }
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
      if (sqlite3_stricmp(sqlite3_column_name(stmt_, i), std::string(name).c_str()) == 0) {
        columnIndexes_.emplace_back(name, i);
        return i;
      }
    }
    throw std::logic_error("no column " + std::string(name));
  }

 private:
  Row Current() const {
    Row row;
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
      if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
        row.emplace_back();
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        row.emplace_back(
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
      }
    }
    return row;
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<std::pair<std::string_view, int>> columnIndexes_;  // names are literals
};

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

// What the run would give the columns of an existing row: (column, value) pairs.
using Edits = std::vector<std::pair<std::string_view, std::string>>;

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
        insertOption(db, Sql("InsertOptionQuery")) {}
  Statement checkCompany, insertCompany;
  EditableSelect emailCompany;
  Statement insertEmailCompany;
  EditableSelect vendor;
  Statement insertVendor;
  EditableSelect option;
  Statement insertOption;
};

BareSqliteRun::BareSqliteRun(const std::string& file)
    : db_(Connect(file)), statements_(std::make_unique<Statements>(db_)) {}

BareSqliteRun::~BareSqliteRun() {
  statements_.reset();
  sqlite3_close(db_);
}

void BareSqliteRun::Run(const std::vector<BenchEntry>& entries, const std::string& user) {
  Statements& s = *statements_;
  const auto beginWrite = [&] {
    if (!writing_) Exec(db_, "BEGIN IMMEDIATE");
    writing_ = true;
  };
  // An existing row: read it again by ROWID, check nobody changed it, compare the new values.
  const auto editExisting = [&](EditableSelect& editable, const Row& row, const Edits& edits) {
    const int rowid = static_cast<int>(row.size()) - 1;  // the select's last column
    const auto again = editable.reread.Bind(1, std::string_view(*row[rowid])).Query();
    if (!again || !std::equal(again->begin(), again->end(), row.begin()))
      throw std::runtime_error("row changed");
    for (const auto& [column, value] : edits) {
      const auto& current = row[editable.select.ColumnIndex(column)];
      if (value.empty() ? current.has_value() : current != value)
        throw std::logic_error("the benchmark's runs change no existing row");
    }
  };

  for (const BenchEntry& e : entries) {
    if (!s.checkCompany.Bind(1, kMandant).Bind(2, e.CompanyID).Query()) {
      beginWrite();
      s.insertCompany.Bind(1, kMandant).Bind(2, e.CompanyID).Bind(3, e.CompanyID);
      for (int i = 4; i <= 13; ++i) s.insertCompany.Bind(i, std::string_view());
      s.insertCompany.Bind(14, 0).Execute();
    }

    if (auto row = s.emailCompany.select.BindFloat(1, kMandant).Bind(2, e.CompanyID).Query()) {
      editExisting(s.emailCompany, *row,
                   {{"EMAILADRESSE", e.CompanyEMailAddress},
                    {"DATEIFORMAT", "1"},
                    {"EMAILSYSTEM", "TVX"},
                    {"ENCRYPTIONMETHOD", "3"},
                    {"MAXEMAILSIZEINMB", "0"},
                    {"MESSAGEQUEUENAME", e.CompanyMessageQueue},
                    {"DATENTRANSFERMEDIUM", "MSG-Queue"}});
    } else {
      beginWrite();
      s.insertEmailCompany.Bind(1, kMandant)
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

    if (auto row =
            s.vendor.select.Bind(1, kMandant).Bind(2, e.CompanyID).Bind(3, e.VendorID).Query()) {
      editExisting(s.vendor, *row,
                   {{"DATENTRANSFERMEDIUM", "MSG-Queue"},
                    {"DATENTRANSFERPROTOKOLL", ""},
                    {"DATEIFORMAT", "BS-KS XML"},
                    {"ZIPWAREPASSWORT", e.ZIPPassword},
                    {"EMAILPIN", e.EMailPin},
                    {"MESSAGEQUEUENAME", e.ContractorMessageQueue},
                    {"MESSAGEQUEUEUSERNAME", e.MessageQueueUserID},
                    {"MESSAGEQUEUEPASSWORD", e.MessageQueuePassword},
                    {"EMAILINAKTIV", "0"},
                    {"STLVNICHTSENDEN", "0"},
                    {"LOCKRELEASE", "0"}});
    } else {
      beginWrite();
      s.insertVendor.Bind(1, kMandant)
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
      if (auto row =
              s.option.select.Bind(1, kMandant).Bind(2, username).Bind(3, optionId).Query()) {
        editExisting(s.option, *row, {{"WERT", "True"}});
      } else {
        beginWrite();
        s.insertOption.Bind(1, kMandant)
            .Bind(2, username)
            .Bind(3, optionId)
            .Bind(4, std::string_view("True"))
            .Execute();
      }
    }
  }

  if (writing_) Exec(db_, "COMMIT");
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

}  // namespace tvx::bench
