#include "db/OracleQuery.h"
#include "tests/support/BackendFixture.h"
#include "tests/support/FullDisk.h"

namespace zarno::onboarding::testing {
namespace {

struct LoginCase {
  const char* name;
  DatabasePageValues page;
  bool expected;
};

TEST_F(BackendTest, login_uses_typed_or_mapped_account) {
  db::sqlite::AddEmbeddedBenutzer(file_, 1, "MAPPED",
                                  db::sqlite::InternalAccount{"ZARNO_INTERN", "mapped-pw"});
  db::sqlite::AddEmbeddedAccount(file_, "EMPTYMAP", "typed-pw");
  db::sqlite::AddEmbeddedBenutzer(file_, 1, "EMPTYMAP", db::sqlite::InternalAccount{"", "x"});
  // A row for the schema account that would map it to an account that does not exist.
  db::sqlite::AddEmbeddedBenutzer(file_, 1, "TVXCS", db::sqlite::InternalAccount{"NOBODY", "x"});
  // Tenant 0 is what a tenant text that is not a number gives.
  db::sqlite::AddEmbeddedBenutzer(file_, 0, "SYSDBA",
                                  db::sqlite::InternalAccount{"ZARNO_INTERN", "mapped-pw"});

  const LoginCase cases[] = {
      {"typed account, no user row", Page("sysdba", "operator-pw"), true},
      {"typed account, wrong password", Page("sysdba", "wrong"), false},
      {"user ID trimmed and upper-cased", Page(" \tsysdba ", "operator-pw"), true},
      {"password taken exactly: trailing blank", Page("sysdba", "operator-pw "), false},
      {"mapped account replaces typed password", Page("mapped", "anything"), true},
      {"empty internal user name: typed values", Page("emptymap", "typed-pw"), true},
      {"schema account is never looked up", Page(" tvxcs ", "schema-pw"), true},
      {"tenant text not a number looks up tenant 0", Page("sysdba", "typo", "abc"), true},
      {"unknown alias", Page("sysdba", "operator-pw", "0001", "NOWHERE"), false},
      {"alias is not trimmed", Page("sysdba", "operator-pw", "0001", " XE"), false},
  };
  OnboardingBackend& backend = Backend();
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(backend.DoDBLogin(c.page), c.expected);
    EXPECT_EQ(backend.Session().Session().Connected(), c.expected);
  }
}

TEST_F(BackendTest, login_fails_before_lookup_when_internal_password_is_wrong) {
  settings_.InternalLogonPassword = "not-it";
  EXPECT_FALSE(Backend().DoDBLogin(Page("sysdba", "operator-pw")));
}

TEST_F(BackendTest, login_ends_the_earlier_connection_even_when_the_new_one_fails) {
  OnboardingBackend& backend = Backend();
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw")));
  EXPECT_FALSE(backend.DoDBLogin(Page("sysdba", "wrong")));
  EXPECT_FALSE(backend.Session().Session().Connected());
}

TEST_F(BackendTest, login_lets_errors_other_than_database_errors_pass) {
  OnboardingBackend backend(
      *directory_, []() -> config::Settings { throw config::SettingsError("settings unreadable"); },
      nullptr);
  EXPECT_THROW(backend.DoDBLogin(Page("sysdba", "operator-pw")), config::SettingsError);
}

TEST_F(BackendTest, login_ends_the_earlier_connection_before_reading_the_settings) {
  bool settingsReadable = true;
  OnboardingBackend backend(
      *directory_,
      [&]() -> config::Settings {
        if (!settingsReadable) throw config::SettingsError("settings unreadable");
        return settings_;
      },
      nullptr);
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw")));
  settingsReadable = false;
  EXPECT_THROW(backend.DoDBLogin(Page("sysdba", "operator-pw")), config::SettingsError);
  EXPECT_FALSE(backend.Session().Session().Connected());
}

TEST_F(BackendTest, a_tenant_the_tenant_table_does_not_list_stops_the_run_before_the_service) {
  OnboardingBackend& backend = Backend([](LineSink&) -> std::unique_ptr<OnboardingService> {
    ADD_FAILURE() << "the service was called";
    return nullptr;
  });
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw", "0008")));
  EXPECT_FALSE(backend.LastLogin().tenantFound);
  RecordingLog log;
  EXPECT_FALSE(backend.DoOnboaring({Page("sysdba", "operator-pw", "0008"), "KEY", "PIN"}, log));
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"** Fehler: Mandant 8 ist in der Datenbank nicht vorhanden."});
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw", "0001")));
  EXPECT_TRUE(backend.LastLogin().tenantFound);
}

TEST_F(BackendTest, a_failed_login_keeps_the_database_error_shown_safely) {
  OnboardingBackend& backend = Backend();
  EXPECT_FALSE(backend.DoDBLogin(Page("sysdba", "operator-pw", "0001", "NOWHERE")));
  EXPECT_EQ(backend.LastLogin().databaseError,
            "ORA-12154: TNS:could not resolve the connect identifier specified");
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw")));
  EXPECT_EQ(backend.LastLogin().databaseError, "");
}

// Ending the earlier session commits what it left pending; when that commit fails, the login
// fails as after any other database error, and says why.
TEST_F(BackendTest, a_failed_log_off_of_the_earlier_session_is_a_failed_login) {
  OnboardingBackend& backend = Backend();
  testsupport::FullDisk disk(testsupport::FullDisk::Start::WithRoom);
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw")));
  db::OracleQuery pending(backend.Session().Session(),
                          "insert into tvxcs.mandanten (MANDANT, BEZEICHNUNG) values (2, 'Neu')");
  pending.Execute();
  {
    disk.Fill();
    bool result = true;
    EXPECT_NO_THROW(result = backend.DoDBLogin(Page("sysdba", "operator-pw")));
    EXPECT_FALSE(result);
    EXPECT_FALSE(backend.Session().Session().Connected());
    EXPECT_NE(backend.LastLogin().databaseError.find("full"), std::string::npos)
        << backend.LastLogin().databaseError;
    disk.MakeRoom();
  }
  ASSERT_TRUE(backend.DoDBLogin(Page("sysdba", "operator-pw")));
  EXPECT_EQ(backend.LastLogin().databaseError, "");
}

}  // namespace
}  // namespace zarno::onboarding::testing
