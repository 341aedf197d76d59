#include "onboarding/DatabaseLogin.h"

#include "base/ControlCharacters.h"
#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "db/DatabaseError.h"
#include "db/OracleDataSet.h"
#include "db/OracleSession.h"
#include "db/TenantStatements.h"

namespace zarno::onboarding {

namespace {

void LogOnAs(db::OracleSession& session, const std::string& username, const std::string& password,
             const std::string& database) {
  session.LogonUsername = username;
  session.LogonPassword = password;
  session.LogonDatabase = database;
  session.LogOn();
}

// Whether the tenant table lists `mandant`, read with the selection dialog's query: the one
// the internal account is known to be allowed to run.
bool TenantListed(db::OracleSession& session, std::int32_t mandant) {
  db::OracleDataSet tenants(session, std::string(db::FindTenantStatement(db::kTenantQuery).sql));
  tenants.Open();
  bool found = false;
  while (!found && !tenants.Eof()) {
    found = tenants.FieldByName("MANDANT").AsInteger() == mandant;
    tenants.Next();
  }
  tenants.Close();
  return found;
}

}  // namespace

bool DoDBLogin(db::TenantSession& tenantSession, const DatabasePageValues& values,
               const std::string& internalLogonPassword, LoginFacts& facts) {
  db::OracleSession& session = tenantSession.Session();
  facts = LoginFacts{};
  try {
    if (session.Connected()) session.LogOff();
    LogOnAs(session, db::kInternalLogonUsername, internalLogonPassword, values.Datenbank);

    std::string aBenutzerID = base::UpperCase(base::Trim(values.BenutzerID));
    std::string aPassword = values.Passwort;
    const std::int32_t aMandant = base::value(values.Mandant);
    facts.tenantFound = TenantListed(session, aMandant);

    if (aBenutzerID != kSchemaAccount) {
      db::OracleDataSet& lookup = tenantSession.DataSet(db::kSelectUserQuery);
      lookup.ClearVariables();
      lookup.SetVariable("Mandant", aMandant);
      lookup.SetVariable("BenutzerID", aBenutzerID);
      lookup.Open();
      if (!lookup.Eof()) {
        const std::string internalUser = lookup.FieldByName("INTERNALUSERNAME").AsString();
        if (!internalUser.empty()) {
          aBenutzerID = internalUser;
          aPassword = lookup.FieldByName("INTERNALPASSWORD").AsString();
          facts.mapped = true;
        }
      }
      lookup.Close();
    }

    facts.account = aBenutzerID;
    session.LogOff();
    LogOnAs(session, aBenutzerID, aPassword, values.Datenbank);
    return true;
  } catch (const db::EOracleError& error) {
    facts.databaseError = base::EscapeControlCharacters(error.what());
    return false;
  }
}

}  // namespace zarno::onboarding
