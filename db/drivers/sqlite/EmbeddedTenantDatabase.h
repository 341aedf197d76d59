// Setting up embedded tenant databases (command line, demo, tests): a new file with the tenant
// schema, database accounts, tenants and users. Errors are EOracleError as from the driver, or
// EDatabaseError for a file that exists already or is missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarno::db::sqlite {

// The schema of an embedded tenant database, as built into the program.
std::string_view EmbeddedTenantSchema();

// Creates `file` with the tenant schema in WAL mode, readable and writable by its owner only.
// Fails when the file exists; a failure leaves no file behind.
void CreateEmbeddedTenantDatabase(const std::string& file);

// Reads `file` without changing it and fails as every function below would before it writes: a
// missing file, one that is not a tenant database ("FILE is not a tenant database: ...").
void CheckEmbeddedTenantDatabase(const std::string& file);

// Adds the database account `user` (stored in upper case, matched without regard to case) with
// a salted hash of `password`; an existing account gets the new password.
void AddEmbeddedAccount(const std::string& file, std::string_view user, std::string_view password);

// Adds a row of mandanten; an existing tenant number fails with ORA-00001.
void AddEmbeddedTenant(const std::string& file, int mandant, std::string_view bezeichnung);

// The database account a user of the tool works under (benutzer.INTERNALUSERNAME/-PASSWORD).
struct InternalAccount {
  std::string username;
  std::string password;
};

// Adds a row of benutzer. BENUTZERID is stored in upper case, as the login looks it up; an
// existing one fails with ORA-00001.
void AddEmbeddedBenutzer(const std::string& file, int mandant, std::string_view benutzerId,
                         const std::optional<InternalAccount>& internalAccount = std::nullopt);

}  // namespace zarno::db::sqlite
