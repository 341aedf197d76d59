// The database login of the wizard and the command line.
#pragma once

#include <string>

#include "onboarding/WizardBackend.h"

namespace tvx::db {
class TenantSession;
}

namespace tvx::onboarding {

// The schema's own account: never looked up in the user table.
inline constexpr const char* kSchemaAccount = "TVXCS";

// Logs `session` on under the operator's account, or under the internal account the tenant's
// user table maps the user ID to. Any EOracleError gives false at once (the session is left as
// the failing step left it); other errors propagate.
bool DoDBLogin(db::TenantSession& session, const DatabasePageValues& values,
               const std::string& internalLogonPassword);

}  // namespace tvx::onboarding
