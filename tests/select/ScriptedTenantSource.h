// A tenant source with scripted databases, for the dialog's tests: the real session needs a
// database server or an embedded file per case, which the cases here do not depend on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "select/MandantenDatabaseSelection.h"

namespace zarno::select {

// Scripted databases by alias: tenant rows, a refused logon or a failing query. Records every
// call and fails the test on a logon while another is under way.
class ScriptedTenantSource : public TenantSource {
 public:
  struct Database {
    std::vector<TenantRow> rows;
    bool refuseLogon = false;
    bool failQuery = false;
  };
  std::map<std::string, Database> databases;
  std::vector<std::string> calls;
  std::function<void()> onLogOff;

  bool Connected() const override { return !connectedTo_.empty(); }
  void LogOff() override {
    calls.push_back("LogOff");
    connectedTo_.clear();
    if (onLogOff) onLogOff();
  }
  void LogOn(const std::string& alias) override {
    calls.push_back("LogOn " + alias);
    EXPECT_FALSE(Connected()) << "logon on a connected session";
    const auto found = databases.find(alias);
    if (found == databases.end()) {
      throw db::EOracleError(12154, "ORA-12154: TNS:could not resolve the connect identifier");
    }
    if (found->second.refuseLogon) {
      throw db::EOracleError(1017, "ORA-01017: invalid username/password; logon denied");
    }
    connectedTo_ = alias;
  }
  std::vector<TenantRow> ReadTenants() override {
    calls.push_back("Read " + connectedTo_);
    EXPECT_TRUE(Connected());
    const auto& database = databases.at(connectedTo_);
    if (database.failQuery) throw db::EOracleError(942, "ORA-00942: table or view does not exist");
    return database.rows;
  }

 private:
  std::string connectedTo_;
};

}  // namespace zarno::select
