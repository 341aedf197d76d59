// Real embedded tenant databases for the dialog's tests, one file per alias, in a folder of
// their own that goes with the object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/Settings.h"
#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "tests/support/TestSupport.h"

namespace zarno::select::testing {

// Stands in for the Oracle client, which this machine has not.
class NoOracleClient : public db::Driver {
 public:
  std::unique_ptr<db::DriverConnection> LogOn(const std::string&, const std::string&,
                                              const std::string&) override {
    throw db::EDatabaseError("Initialization error: libclntsh.so not found");
  }
};

// Aliases:
//   XE       tenants 1 (no name), 7 Muster, 1007 Spaet
//   Zweite   tenants 3 Beta, 12345 Gross
//   Leer     no tenants
//   Falsch   the internal account has another password
//   Kaputt   a mandanten table without its MANDANT column (the tenant query fails)
//   Fehlt    mapped to a file that does not exist
// Every other alias goes to the Oracle client.
class EmbeddedTenantFiles {
 public:
  static constexpr char kInternalPassword[] = "Intern-Geheim1";

  EmbeddedTenantFiles() {
    AddFile("XE", kInternalPassword, {{7, "Muster"}, {1007, "Spaet"}, {1, ""}});
    AddFile("Zweite", kInternalPassword, {{12345, "Gross"}, {3, "Beta"}});
    AddFile("Leer", kInternalPassword, {});
    AddFile("Falsch", "anders", {{5, "Nie"}});
    AddFile("Kaputt", kInternalPassword, {{9, "Weg"}});
    BreakTenants("Kaputt");
    settings_.Databases.emplace_back("Fehlt", "sqlite:" + (folder_.path() / "fehlt.db").string());
    settings_.InternalLogonPassword = kInternalPassword;
    directory_ = std::make_unique<db::SettingsDriverDirectory>(settings_, driver_, oracle_);
  }
  EmbeddedTenantFiles(const EmbeddedTenantFiles&) = delete;
  EmbeddedTenantFiles& operator=(const EmbeddedTenantFiles&) = delete;

  const config::Settings& settings() const { return settings_; }
  db::DriverDirectory& directory() { return *directory_; }
  db::Driver& embedded() { return driver_; }
  db::Driver& oracle() { return oracle_; }

 private:
  void AddFile(const std::string& alias, const std::string& internalPassword,
               const std::vector<std::pair<int, std::string>>& tenants) {
    const std::string file = (folder_.path() / (alias + ".db")).string();
    db::sqlite::CreateEmbeddedTenantDatabase(file);
    db::sqlite::AddEmbeddedAccount(file, "tvxinternal", internalPassword);
    for (const auto& [mandant, name] : tenants) db::sqlite::AddEmbeddedTenant(file, mandant, name);
    settings_.Databases.emplace_back(alias, "sqlite:" + file);
  }

  void BreakTenants(const std::string& alias) {
    db::SettingsDriverDirectory directory(settings_, driver_, oracle_);
    db::OracleSession session(directory);
    session.LogonUsername = "tvxinternal";
    session.LogonPassword = kInternalPassword;
    session.LogonDatabase = alias;
    session.LogOn();
    db::OracleQuery(session, "alter table tvxcs.mandanten rename column MANDANT to NUMMER")
        .Execute();
    session.LogOff();
  }

  test::TemporaryFolder folder_;  // first: the files live in it, and it goes last
  config::Settings settings_;
  db::sqlite::EmbeddedDriver driver_;
  NoOracleClient oracle_;
  std::unique_ptr<db::DriverDirectory> directory_;
};

}  // namespace zarno::select::testing
