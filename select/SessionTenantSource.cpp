#include "select/SessionTenantSource.h"

#include <utility>

namespace zarno::select {

SessionTenantSource::SessionTenantSource(db::DriverDirectory& drivers,
                                         std::string internalLogonPassword)
    : DBSelectOracleSession_(db::TenantSessionName::DBSelectOracleSession, drivers),
      session_(DBSelectOracleSession_.Session()),
      internalLogonPassword_(std::move(internalLogonPassword)) {}

bool SessionTenantSource::Connected() const {
  return session_.Connected();
}

void SessionTenantSource::LogOff() {
  Session().LogOff();
}

void SessionTenantSource::LogOn(const std::string& alias) {
  auto& session = session_;
  session.LogonUsername = db::kInternalLogonUsername;
  session.LogonPassword = internalLogonPassword_;
  session.LogonDatabase = alias;
  session.LogOn();
}

std::vector<TenantRow> SessionTenantSource::ReadTenants() {
  auto& tenantQuery = DBSelectOracleSession_.DataSet(db::kTenantQuery);
  std::vector<TenantRow> rows;
  tenantQuery.Open();
  try {
    while (!tenantQuery.Eof()) {
      rows.push_back({tenantQuery.FieldByName("MANDANT").AsString(),
                      tenantQuery.FieldByName("BEZEICHNUNG").AsString()});
      tenantQuery.Next();
    }
  } catch (...) {
    tenantQuery.Close();
    throw;
  }
  tenantQuery.Close();
  return rows;
}

}  // namespace zarno::select
