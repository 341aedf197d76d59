#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"

#include <filesystem>

#include "base/UnicodeCase.h"
#include "db/drivers/sqlite/PasswordHash.h"
#include "db/drivers/sqlite/SqliteSupport.h"
#include "db/drivers/sqlite/TenantSchema.h"

namespace zarno::db::sqlite {
namespace {

constexpr std::chrono::milliseconds kSetupBusyTimeout{5000};

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (text.empty()) {
    sqlite3_bind_null(statement, index);
  } else {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
}

void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

void StepToEnd(sqlite3* db, sqlite3_stmt* statement, std::string_view attempted) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) throw fromSqlite(db, rc, attempted);
}

DatabaseHandle OpenExisting(const std::string& file) {
  try {
    return OpenTenantFile(file, kSetupBusyTimeout);
  } catch (const EOracleError& error) {
    if (error.ErrorCode() == 12154) {
      throw EDatabaseError("No embedded tenant database at " + file);
    }
    throw;
  }
}

}  // namespace

void CheckEmbeddedTenantDatabase(const std::string& file) {
  OpenExisting(file);
}

std::string_view EmbeddedTenantSchema() {
  return kTenantSchemaSql;
}

void CreateEmbeddedTenantDatabase(const std::string& file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    throw EDatabaseError("The embedded tenant database " + file + " exists already");
  }
  const std::string part = file + ".creating";
  std::filesystem::remove(part, error);
  try {
    {
      sqlite3* raw = nullptr;
      const int rc =
          sqlite3_open_v2(part.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      DatabaseHandle db(raw);
      if (rc != SQLITE_OK) throw fromSqlite(db.get(), rc, "creating " + file);
      // Password hashes and the users' internal accounts: for the owner only (SQLite gives its
      // -wal and -shm files the same permissions).
      std::filesystem::permissions(
          part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      sqlite3_extended_result_codes(db.get(), 1);
      Exec(db.get(), "BEGIN", "creating the tenant schema");
      Exec(db.get(), std::string(kTenantSchemaSql), "creating the tenant schema");
      Exec(db.get(), "COMMIT", "creating the tenant schema");
      Exec(db.get(), "PRAGMA journal_mode=WAL", "switching to WAL");
      // Leaves no -wal or -shm file beside the one being renamed.
      Exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", "finishing the new file");
    }
    // Only a complete database appears under the name asked for.
    std::filesystem::rename(part, file);
  } catch (...) {
    std::filesystem::remove(part, error);
    std::filesystem::remove(part + "-wal", error);
    std::filesystem::remove(part + "-shm", error);
    throw;
  }
}

void AddEmbeddedAccount(const std::string& file, std::string_view user, std::string_view password) {
  if (user.empty()) throw EDatabaseError("An account needs a user name");
  DatabaseHandle db = OpenExisting(file);
  const PasswordHash hash = HashPassword(password);
  StatementHandle insert = PrepareStatement(
      db.get(),
      "INSERT INTO tvxcs.tvx_accounts (USERNAME, SALT, HASH, ITERATIONS) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (USERNAME) DO UPDATE SET SALT = excluded.SALT, HASH = excluded.HASH, "
      "ITERATIONS = excluded.ITERATIONS",
      "adding an account");
  BindText(insert.get(), 1, base::UpperCase(user));
  BindBlob(insert.get(), 2, hash.salt);
  BindBlob(insert.get(), 3, hash.hash);
  sqlite3_bind_int(insert.get(), 4, hash.iterations);
  StepToEnd(db.get(), insert.get(), "adding an account");
}

void AddEmbeddedTenant(const std::string& file, int mandant, std::string_view bezeichnung) {
  DatabaseHandle db = OpenExisting(file);
  StatementHandle insert = PrepareStatement(
      db.get(), "INSERT INTO tvxcs.mandanten (MANDANT, BEZEICHNUNG) VALUES (?1, ?2)",
      "adding a tenant");
  sqlite3_bind_int(insert.get(), 1, mandant);
  BindText(insert.get(), 2, bezeichnung);
  StepToEnd(db.get(), insert.get(), "adding a tenant");
}

void AddEmbeddedBenutzer(const std::string& file, int mandant, std::string_view benutzerId,
                         const std::optional<InternalAccount>& internalAccount) {
  DatabaseHandle db = OpenExisting(file);
  StatementHandle insert = PrepareStatement(
      db.get(),
      "INSERT INTO tvxcs.benutzer (MANDANT, BENUTZERID, INTERNALUSERNAME, INTERNALPASSWORD) "
      "VALUES (?1, ?2, ?3, ?4)",
      "adding a user");
  sqlite3_bind_int(insert.get(), 1, mandant);
  BindText(insert.get(), 2, base::UpperCase(benutzerId));
  BindText(insert.get(), 3, internalAccount ? internalAccount->username : "");
  BindText(insert.get(), 4, internalAccount ? internalAccount->password : "");
  StepToEnd(db.get(), insert.get(), "adding a user");
}

}  // namespace zarno::db::sqlite
