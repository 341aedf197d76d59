// The tenant source of the selection dialog over the real access layer: its own session
// DBSelectOracleSession under the internal technical account, and the tenant query MandantQuery.
#pragma once

#include <string>
#include <vector>

#include "db/TenantStatements.h"
#include "select/MandantenDatabaseSelection.h"

namespace zarno::db {
class DriverDirectory;
}

namespace zarno::select {

class SessionTenantSource : public TenantSource {
 public:
  // drivers must outlive this object; internalLogonPassword is the setting InternalLogonPassword.
  SessionTenantSource(db::DriverDirectory& drivers, std::string internalLogonPassword);

  // The session, e.g. for the window's busy indicator.
  db::OracleSession& Session() { return session_; }

  bool Connected() const override;
  void LogOff() override;
  void LogOn(const std::string& alias) override;
  std::vector<TenantRow> ReadTenants() override;

 private:
  db::TenantSession DBSelectOracleSession_;
  db::OracleSession& session_;  // the session of DBSelectOracleSession_
  std::string internalLogonPassword_;
};

}  // namespace zarno::select
