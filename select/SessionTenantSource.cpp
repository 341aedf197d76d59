#include "select/SessionTenantSource.h"

#include <utility>

namespace tvx::select {

SessionTenantSource::SessionTenantSource(db::DriverDirectory& drivers,
                                         std::string InternalLogonPassword)
    : DBSelectOracleSession_(db::TenantSessionName::DBSelectOracleSession, drivers),
      session_(DBSelectOracleSession_.Session()),
      InternalLogonPassword_(std::move(InternalLogonPassword)) {}

bool SessionTenantSource::Connected() const {
  return session_.Connected();
}

void SessionTenantSource::LogOff() {
  Session().LogOff();
}

void SessionTenantSource::LogOn(const std::string& alias) {
  auto& session = session_;
  session.LogonUsername = db::kInternalLogonUsername;
  session.LogonPassword = InternalLogonPassword_;
  session.LogonDatabase = alias;
  session.LogOn();
}

std::vector<TenantRow> SessionTenantSource::ReadTenants() {
  auto& MandantQuery = DBSelectOracleSession_.DataSet(db::kMandantQuery);
  std::vector<TenantRow> rows;
  MandantQuery.Open();
  try {
    while (!MandantQuery.Eof()) {
      rows.push_back({MandantQuery.FieldByName("MANDANT").AsString(),
                      MandantQuery.FieldByName("BEZEICHNUNG").AsString()});
      MandantQuery.Next();
    }
  } catch (...) {
    MandantQuery.Close();
    throw;
  }
  MandantQuery.Close();
  return rows;
}

}  // namespace tvx::select
