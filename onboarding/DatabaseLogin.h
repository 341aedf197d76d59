// The database login of the wizard and the command line.
#pragma once

#include <string>

#include "onboarding/WizardBackend.h"

namespace zarno::db {
class TenantSession;
}

namespace zarno::onboarding {

// The schema's own account: never looked up in the user table.
inline constexpr const char* kSchemaAccount = "TVXCS";

// What a login learnt besides whether it succeeded.
struct LoginFacts {
  // Whether the tenant table lists the tenant typed (read under the internal account).
  bool tenantFound = false;
  // The account of the last logon: the user ID typed (trimmed, upper case), or the internal
  // account the user table maps it to (`mapped`). Set once the user table was read.
  std::string account;
  bool mapped = false;
  // The text of the database error that failed the login, control characters shown as \xHH;
  // "" after a successful login. It names no password.
  std::string databaseError;
};

// Logs `session` on under the operator's account, or under the internal account the tenant's
// user table maps the user ID to; on the way, under the internal account, looks the tenant up
// in the tenant table. Any EOracleError gives false at once (the session is left as the failing
// step left it, `facts` holds its text); other errors propagate.
bool DoDBLogin(db::TenantSession& session, const DatabasePageValues& values,
               const std::string& internalLogonPassword, LoginFacts& facts);

}  // namespace zarno::onboarding
