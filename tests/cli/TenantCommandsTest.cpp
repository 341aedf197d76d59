// zarno-onboard tenantdb, aliases and tenants over real embedded tenant databases.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

class TenantCommandsTest : public CliTest {};

TEST_F(TenantCommandsTest, tenantdb_sets_up_a_database_the_login_and_the_dialog_use) {
  const std::string file = (dir_.Path() / "new.db").string();
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
  } steps[] = {
      {{"tenantdb", "create", file}, "", "created " + file + " with the account tvxinternal\n"},
      {{"tenantdb", "account", file, "Jürgen"},
       std::string(kOperatorPassword) + "\n",
       "account Jürgen set in " + file + "\n"},
      {{"tenantdb", "account", file, "ZARNO_INTERN"},
       "mapped-Secret-3\n",
       "account ZARNO_INTERN set in " + file + "\n"},
      {{"tenantdb", "tenant", file, "12", "Zwölf"}, "", "tenant 12 added to " + file + "\n"},
      {{"tenantdb", "tenant", file, "0007", "Muster"}, "", "tenant 7 added to " + file + "\n"},
      {{"tenantdb", "tenant", file, "8", ""}, "", "tenant 8 added to " + file + "\n"},
      {{"tenantdb", "user", file, "7", "meier", "ZARNO_INTERN"},
       "mapped-Secret-3\n",
       "user meier added to tenant 7 in " + file + "\n"},
      {{"tenantdb", "user", file, "7", "sysdba"},
       "",
       "user sysdba added to tenant 7 in " + file + "\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.arguments));
    const CliResult result = RunCli(step.arguments, step.input);
    EXPECT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(result.out, step.out);
  }
  EXPECT_EQ(Rows("SELECT MANDANT, BENUTZERID, INTERNALUSERNAME, INTERNALPASSWORD FROM "
                 "tvxcs.benutzer ORDER BY BENUTZERID",
                 file),
            (std::vector<std::string>{"7|MEIER|ZARNO_INTERN|mapped-Secret-3", "7|SYSDBA||"}));

  WriteFile(settingsFile_, "[Onboarding]\nInternalLogonPassword=" + std::string(kInternalPassword) +
                               "\n[Databases]\nNEU=sqlite:" + file + "\n");
  const CliResult tenants = RunCli({"tenants", "--database", "NEU"});
  EXPECT_EQ(tenants.status, kExitOk) << tenants.err;
  EXPECT_EQ(tenants.out, "0007-Muster\n0008-\n0012-Zwölf\n");

  // The mapped user logs on under the internal account its row names.
  environment_.Set("ZARNO_ONBOARDING_PIN", kPin);
  const CliResult run =
      RunCli({"run", "--database", "NEU", "--mandant", "7", "--user", "Meier", "--key", "K"},
             "typed-but-unused\n");
  environment_.Unset("ZARNO_ONBOARDING_PIN");
  EXPECT_NE(run.status, kExitLoginFailed) << run.err;
}

TEST_F(TenantCommandsTest, tenantdb_refusals) {
  const std::string existing = database_;
  const std::string foreign = (dir_.Path() / "notes.txt").string();
  std::ofstream(foreign) << "not a database\n";
  const std::string kNotTenantDatabase = " is not a tenant database: not an SQLite database file";
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string errPart;
  } cases[] = {
      {{"tenantdb"}, "", kExitUsage, "missing action"},
      {{"tenantdb", "drop", existing}, "", kExitUsage, "unknown action 'drop'"},
      {{"tenantdb", "create"}, "", kExitUsage, "missing argument"},
      {{"tenantdb", "create", existing, "more"}, "", kExitUsage, "unexpected argument 'more'"},
      {{"tenantdb", "create", existing}, "", kExitEscaped, existing},
      {{"tenantdb", "tenant", existing, "x", "Name"},
       "",
       kExitUsage,
       "N must be a tenant number of 1 or more, not 'x'"},
      {{"tenantdb", "tenant", existing, "0", "Name"}, "", kExitUsage, "not '0'"},
      {{"tenantdb", "tenant", existing, "1", "Again"}, "", kExitEscaped, "ORA-00001"},
      {{"tenantdb", "account", existing, "NEW"}, "", kExitUsage, "no password: set ZARNO_PASSWORD"},
      {{"tenantdb", "user", existing, "1", "ID", "INTERN"},
       "",
       kExitUsage,
       "no INTERNALPASSWORD: set ZARNO_PASSWORD"},
      {{"tenantdb", "tenant", (dir_.Path() / "missing.db").string(), "1", "N"},
       "",
       kExitEscaped,
       "missing.db"},
      // A file that is no tenant database is refused before a secret is read for it.
      {{"tenantdb", "account", foreign, "NEW"}, "", kExitEscaped, foreign + kNotTenantDatabase},
      {{"tenantdb", "user", foreign, "1", "ID", "INTERN"},
       "",
       kExitEscaped,
       foreign + kNotTenantDatabase},
      {{"tenantdb", "tenant", foreign, "1", "N"}, "", kExitEscaped, foreign + kNotTenantDatabase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CliResult result = RunCli(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "missing.db"));
}

TEST_F(TenantCommandsTest, tenantdb_create_needs_the_internal_password_setting) {
  WriteFile(settingsFile_, "[Onboarding]\nServiceAPIKey=x\n");
  const std::string file = (dir_.Path() / "new.db").string();
  const CliResult result = RunCli({"tenantdb", "create", file});
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_NE(result.err.find("InternalLogonPassword is not set in " + settingsFile_.string()),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TenantCommandsTest, aliases_lists_the_dialog_names) {
  WriteFile(settingsFile_, "[Onboarding]\n[Databases]\nXE=sqlite:" + database_ +
                               "\narchiv=sqlite:/nowhere.db\nDemo=sqlite:/nowhere2.db\n");
  const CliResult result = RunCli({"aliases"});
  EXPECT_EQ(result.status, kExitOk) << result.err;
  // Sorted without regard to case, each name once (the settings' spelling first), the client's
  // own entry left out.
  EXPECT_EQ(result.out, "archiv\nBACKUP\nDemo\nORCL\nXE\n");
  EXPECT_EQ(RunCli({"aliases", "extra"}).status, kExitUsage);
}

TEST_F(TenantCommandsTest, tenants_of_an_alias_and_a_refused_logon) {
  db::sqlite::AddEmbeddedTenant(database_, 7, "Muster");
  db::sqlite::AddEmbeddedTenant(database_, 12345, "Groß");
  const CliResult listed = RunCli({"tenants", "--database", "xe"});  // alias in other case
  EXPECT_EQ(listed.status, kExitOk) << listed.err;
  EXPECT_EQ(listed.out, "0001-Muster\n0007-Muster\n12345-Groß\n");

  WriteFile(settingsFile_, "[Onboarding]\nInternalLogonPassword=wrong\n[Databases]\nXE=sqlite:" +
                               database_ + "\n");
  const CliResult refused = RunCli({"tenants", "--database", "XE"});
  EXPECT_EQ(refused.status, kExitLoginFailed);
  EXPECT_NE(refused.err.find("cannot log on to XE as tvxinternal: ORA-01017"), std::string::npos)
      << refused.err;
  EXPECT_EQ(RunCli({"tenants"}).status, kExitUsage);
}

TEST_F(TenantCommandsTest, tenant_names_and_aliases_show_control_characters_as_hex) {
  db::sqlite::AddEmbeddedTenant(database_, 7, "Muster\n0008-Forged\x1b[2J");
  const CliResult listed = RunCli({"tenants", "--database", "XE"});
  EXPECT_EQ(listed.status, kExitOk) << listed.err;
  EXPECT_EQ(listed.out, "0001-Muster\n0007-Muster\\x0A0008-Forged\\x1B[2J\n");

  WriteFile(settingsFile_, "[Databases]\nX\x1b[2JE=sqlite:" + database_ + "\n");
  const CliResult aliases = RunCli({"aliases"});
  EXPECT_EQ(aliases.status, kExitOk) << aliases.err;
  EXPECT_NE(aliases.out.find("X\\x1B[2JE\n"), std::string::npos) << aliases.out;
  EXPECT_EQ(aliases.out.find('\x1b'), std::string::npos) << aliases.out;
}

}  // namespace
}  // namespace zarno::cli::testing
