// A fresh embedded tenant database per test, routed as alias "XE", with the internal account,
// an operator account and a mapped internal account, and the backend over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/DriverDirectory.h"
#include "db/OracleDataSet.h"
#include "db/OracleSession.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "onboarding/OnboardingBackend.h"
#include "platform/Process.h"

namespace zarno::onboarding::testing {

inline constexpr const char* kInternalPassword = "internal-secret";

// No Oracle client here: every alias the settings do not map fails like an unknown service.
class NoOracleDriver : public db::Driver {
 public:
  std::unique_ptr<db::DriverConnection> LogOn(const std::string&, const std::string&,
                                              const std::string&) override {
    throw db::EOracleError(12154,
                           "ORA-12154: TNS:could not resolve the connect identifier specified");
  }
};

// The run log as lines.
class RecordingLog : public LineSink {
 public:
  void DisplayMessage(std::string_view line) override { lines.emplace_back(line); }
  void ClearLogs() override { lines.clear(); }
  std::vector<std::string> lines;
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx-backend-test-" + std::to_string(platform::CurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "tenant.db").string();
    db::sqlite::CreateEmbeddedTenantDatabase(file_);
    db::sqlite::AddEmbeddedAccount(file_, "tvxinternal", kInternalPassword);
    db::sqlite::AddEmbeddedAccount(file_, "SYSDBA", "operator-pw");
    db::sqlite::AddEmbeddedAccount(file_, "ZARNO_INTERN", "mapped-pw");
    db::sqlite::AddEmbeddedAccount(file_, "TVXCS", "schema-pw");
    db::sqlite::AddEmbeddedTenant(file_, 1, "Muster");
    settings_.InternalLogonPassword = kInternalPassword;
    settings_.Databases = {{"XE", "sqlite:" + file_}};
    directory_ = std::make_unique<db::SettingsDriverDirectory>(settings_, embedded_, oracle_);
  }

  void TearDown() override {
    backend_.reset();
    directory_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  OnboardingBackend& Backend(OnboardingServiceFactory makeService = nullptr) {
    backend_ = std::make_unique<OnboardingBackend>(
        *directory_, [this] { return settings_; }, std::move(makeService));
    return *backend_;
  }

  static DatabasePageValues Page(std::string user, std::string password,
                                 std::string mandant = "0001", std::string alias = "XE") {
    return {std::move(alias), std::move(mandant), std::move(user), std::move(password)};
  }

  // A session of its own (as the internal account) to look at what others committed.
  std::unique_ptr<db::OracleSession> Observer() {
    auto session = std::make_unique<db::OracleSession>(*directory_);
    session->LogonUsername = "tvxinternal";
    session->LogonPassword = kInternalPassword;
    session->LogonDatabase = "XE";
    session->LogOn();
    return session;
  }

  // Every row of `sql` with its columns joined by "|" (NULL as "").
  std::vector<std::string> Rows(const std::string& sql) {
    auto session = Observer();
    db::OracleDataSet query(*session, sql);
    query.Open();
    std::vector<std::string> rows;
    while (!query.Eof()) {
      std::string row;
      for (const auto& field : query.Fields()) {
        if (!row.empty()) row += "|";
        row += field.AsString();
      }
      rows.push_back(row);
      query.Next();
    }
    return rows;
  }

  db::sqlite::EmbeddedDriver embedded_;
  NoOracleDriver oracle_;
  config::Settings settings_;
  std::unique_ptr<db::SettingsDriverDirectory> directory_;
  std::unique_ptr<OnboardingBackend> backend_;
  std::filesystem::path dir_;
  std::string file_;
};

}  // namespace zarno::onboarding::testing
