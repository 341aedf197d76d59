// A fresh embedded tenant database per test in its own temporary folder, with the accounts
// SCOTT/tiger and TVXINTERNAL, an alias XE routed to it and sessions logged on to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"

namespace zarno::db::testing {

// Stands in for the Oracle client: records the database asked for and refuses the logon.
class RecordingOracleDriver : public Driver {
 public:
  std::unique_ptr<DriverConnection> LogOn(const std::string&, const std::string&,
                                          const std::string& database) override {
    databases.push_back(database);
    throw EOracleError(12541, "ORA-12541: TNS:no listener");
  }
  std::vector<std::string> databases;
};

// Passes everything to a real driver, but its cursors offer no KeptRowCursor, as the Oracle
// client's do not: the access layer must copy every value it reads. Counts the values copied.
class CopyingCursorDriver : public Driver {
 public:
  explicit CopyingCursorDriver(Driver& inner) : inner_(inner) {}
  std::unique_ptr<DriverConnection> LogOn(const std::string& username, const std::string& password,
                                          const std::string& database) override {
    return std::make_unique<Connection>(*this, inner_.LogOn(username, password, database));
  }
  std::size_t ValuesCopied() const { return valuesCopied_; }

 private:
  class Cursor : public DriverCursor {
   public:
    Cursor(CopyingCursorDriver& driver, std::unique_ptr<DriverCursor> inner)
        : driver_(driver), inner_(std::move(inner)) {}
    void Bind(const std::vector<BindVariable>& variables) override { inner_->Bind(variables); }
    void Execute() override { inner_->Execute(); }
    bool Fetch() override { return inner_->Fetch(); }
    std::vector<std::string> ColumnNames() const override { return inner_->ColumnNames(); }
    Value Column(std::size_t index) const override {
      ++driver_.valuesCopied_;
      return inner_->Column(index);
    }
    std::int64_t RowsAffected() const override { return inner_->RowsAffected(); }
    void Close() override { inner_->Close(); }

   private:
    CopyingCursorDriver& driver_;
    std::unique_ptr<DriverCursor> inner_;
  };

  class Connection : public DriverConnection {
   public:
    Connection(CopyingCursorDriver& driver, std::unique_ptr<DriverConnection> inner)
        : driver_(driver), inner_(std::move(inner)) {}
    std::unique_ptr<DriverCursor> Prepare(const std::string& sql) override {
      return std::make_unique<Cursor>(driver_, inner_->Prepare(sql));
    }
    std::unique_ptr<DriverCursor> PrepareRowLock(const std::string& table,
                                                 const std::vector<std::string>& columns) override {
      return std::make_unique<Cursor>(driver_, inner_->PrepareRowLock(table, columns));
    }
    void Commit() override { inner_->Commit(); }
    void Rollback() override { inner_->Rollback(); }
    void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
    void RollbackToSavepoint(const std::string& name) override {
      inner_->RollbackToSavepoint(name);
    }
    void LogOff() override { inner_->LogOff(); }
    void SetCommitMode(CommitMode mode) override { inner_->SetCommitMode(mode); }
    void Interrupt() noexcept override { inner_->Interrupt(); }
    TransactionState Transaction() override { return inner_->Transaction(); }

   private:
    CopyingCursorDriver& driver_;
    std::unique_ptr<DriverConnection> inner_;
  };

  Driver& inner_;
  std::size_t valuesCopied_ = 0;
};

class EmbeddedDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    templateDir_ = UniqueDir();
    templateFile_ = (templateDir_ / "template.db").string();
    sqlite::CreateEmbeddedTenantDatabase(templateFile_);
    sqlite::AddEmbeddedAccount(templateFile_, "scott", "tiger");
    sqlite::AddEmbeddedAccount(templateFile_, "tvxinternal", "internal-secret");
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(templateDir_, ignored);
  }

  void SetUp() override {
    dir_ = UniqueDir();
    file_ = (dir_ / "tenant.db").string();
    std::filesystem::copy_file(templateFile_, file_);
    settings_.Databases = {{"XE", "sqlite:" + file_},
                           {"MISSING", "sqlite:" + (dir_ / "none.db").string()}};
    directory_ = std::make_unique<SettingsDriverDirectory>(settings_, driver_, oracle_);
  }

  // Sessions connected from now on read through cursors that offer no shortcut.
  void UseCopyingCursors() {
    copying_ = std::make_unique<CopyingCursorDriver>(driver_);
    directory_ = std::make_unique<SettingsDriverDirectory>(settings_, *copying_, oracle_);
  }
  void TearDown() override {
    directory_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::unique_ptr<OracleSession> Connect(const std::string& user = "SCOTT",
                                         const std::string& password = "tiger") {
    auto session = std::make_unique<OracleSession>(*directory_);
    session->LogonUsername = user;
    session->LogonPassword = password;
    session->LogonDatabase = "XE";
    session->LogOn();
    return session;
  }

  // Runs one statement and returns the rows it changed.
  static std::int64_t Run(OracleSession& session, const std::string& sql) {
    OracleQuery query(session, sql);
    query.Execute();
    return query.RowsProcessed();
  }

  // The first column of the first row of `sql`, as text ("" when there is no row).
  static std::string Scalar(OracleSession& session, const std::string& sql) {
    OracleDataSet query(session, sql);
    query.Open();
    return query.Eof() ? std::string() : query.Fields().at(0).AsString();
  }

  // A committed firmen row of tenant 7, company C1, vendor V1.
  void AddCommittedFirma() {
    auto session = Connect();
    Run(*session,
        "insert into tvxcs.firmen (MANDANT, KENNUNGUNTERNEHMEN, PARTNERNUMMER, KURZNAME, TELEFON, "
        "EMAILPIN, EMAILINAKTIV, ONBOARDINGKEY) values (7, 'C1', 'V1', 'Vendor', '0711', 'pin', 0, "
        "'key')");
    session->LogOff();
  }

  static std::filesystem::path UniqueDir() {
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("tvx-db-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }

  sqlite::EmbeddedDriver driver_;
  RecordingOracleDriver oracle_;
  std::unique_ptr<CopyingCursorDriver> copying_;
  config::Settings settings_;
  std::unique_ptr<SettingsDriverDirectory> directory_;
  std::filesystem::path dir_;
  std::string file_;
  static inline std::filesystem::path templateDir_;
  static inline std::string templateFile_;
};

// Cases that run twice: over the embedded driver's cursors, which hand their values over to the
// access layer, and over cursors from which it must copy them (the parameter true).
class BothCursorKindsTest : public EmbeddedDatabaseTest,
                            public ::testing::WithParamInterface<bool> {
 public:
  static std::string CursorKindName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "copying" : "handing_over";
  }

 protected:
  void SetUp() override {
    EmbeddedDatabaseTest::SetUp();
    if (GetParam()) UseCopyingCursors();
  }
  void TearDown() override {
    if (copying_) {
      EXPECT_GT(copying_->ValuesCopied(), 0u) << "the values were read by copying";
    }
    EmbeddedDatabaseTest::TearDown();
  }
};

}  // namespace zarno::db::testing
