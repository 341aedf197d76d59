// zarno-onboard tenantdb: sets up embedded tenant databases (the file, database accounts,
// tenants and users).
#include <functional>
#include <ostream>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "config/Settings.h"
#include "db/TenantStatements.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "select/SessionTenantSource.h"

namespace zarno::cli {
namespace {

using Positional = std::vector<std::string>;

struct TenantDbAction {
  std::string_view name;
  std::size_t least;  // positional arguments after the action's name
  std::size_t most;
  std::function<void(const Positional&, Streams&)> run;
};

// The internal account gets the password the login and the selection dialog will use, so the
// two cannot disagree.
void Create(const Positional& arguments, Streams& streams) {
  const config::Settings settings = config::LoadSettings();
  if (settings.InternalLogonPassword.empty())
    throw config::SettingsError("InternalLogonPassword is not set in " +
                                (settings.SourceFile.empty()
                                     ? std::string("the settings (no file found)")
                                     : settings.SourceFile) +
                                "; the internal account tvxinternal needs it");
  const std::string& file = arguments[0];
  db::sqlite::CreateEmbeddedTenantDatabase(file);
  db::sqlite::AddEmbeddedAccount(file, db::kInternalLogonUsername, settings.InternalLogonPassword);
  streams.out << "created " << Shown(file) << " with the account " << db::kInternalLogonUsername
              << '\n';
}

void Account(const Positional& arguments, Streams& streams) {
  // The file is judged before anyone types a password for it.
  db::sqlite::CheckEmbeddedTenantDatabase(arguments[0]);
  const std::string password = SecretInput(streams.in).Read(kPasswordVariable, "password");
  db::sqlite::AddEmbeddedAccount(arguments[0], arguments[1], password);
  streams.out << "account " << Shown(arguments[1]) << " set in " << Shown(arguments[0]) << '\n';
}

void Tenant(const Positional& arguments, Streams& streams) {
  const int mandant = TenantNumberArgument(arguments[1], "N");
  db::sqlite::AddEmbeddedTenant(arguments[0], mandant, arguments[2]);
  streams.out << "tenant " << mandant << " added to " << Shown(arguments[0]) << '\n';
}

void User(const Positional& arguments, Streams& streams) {
  const int mandant = TenantNumberArgument(arguments[1], "N");
  db::sqlite::CheckEmbeddedTenantDatabase(arguments[0]);
  std::optional<db::sqlite::InternalAccount> internal;
  if (arguments.size() == 4)
    internal = db::sqlite::InternalAccount{
        arguments[3], SecretInput(streams.in).Read(kPasswordVariable, "INTERNALPASSWORD")};
  db::sqlite::AddEmbeddedBenutzer(arguments[0], mandant, arguments[2], internal);
  streams.out << "user " << Shown(arguments[2]) << " added to tenant " << mandant << " in "
              << Shown(arguments[0]) << '\n';
}

const TenantDbAction kActions[] = {
    {"create", 1, 1, Create},
    {"account", 2, 2, Account},
    {"tenant", 3, 3, Tenant},
    {"user", 3, 4, User},
};

int TenantDbHandler(const std::vector<std::string>& arguments, Streams& streams) {
  ParsedArguments parsed = ParseArguments(arguments, {});
  if (parsed.positional.empty()) throw UsageError("missing action (create, account, tenant, user)");
  const std::string action = parsed.positional.front();
  parsed.positional.erase(parsed.positional.begin());
  for (const TenantDbAction& candidate : kActions) {
    if (candidate.name != action) continue;
    ExpectPositionalCount(parsed, candidate.least, candidate.most);
    candidate.run(parsed.positional, streams);
    return kExitOk;
  }
  throw UsageError("unknown action '" + action + "'");
}

}  // namespace

Command TenantDbCommand() {
  return {"tenantdb",
          "tenantdb create FILE | account FILE USER | tenant FILE N NAME |\n"
          "                    user FILE N ID [INTERNALUSER]",
          "embedded tenant databases: create FILE with the schema and the internal account\n"
          "      (password: InternalLogonPassword of the settings); add a database account (its\n"
          "      password from ZARNO_PASSWORD or stdin), a tenant, or a user of tenant N (with\n"
          "      INTERNALUSER, its INTERNALPASSWORD from ZARNO_PASSWORD or stdin)",
          TenantDbHandler};
}

}  // namespace zarno::cli
