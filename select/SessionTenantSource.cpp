#include "select/SessionTenantSource.h"

#include <utility>

namespace tvx::select {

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
  auto& mandantQuery = DBSelectOracleSession_.DataSet(db::kMandantQuery);
  std::vector<TenantRow> rows;
  mandantQuery.Open();
  try {
    while (!mandantQuery.Eof()) {
      rows.push_back({mandantQuery.FieldByName("MANDANT").AsString(),
                      mandantQuery.FieldByName("BEZEICHNUNG").AsString()});
      mandantQuery.Next();
    }
  } catch (...) {
    mandantQuery.Close();
    throw;
  }
  mandantQuery.Close();
  return rows;
}

}  // namespace tvx::select
