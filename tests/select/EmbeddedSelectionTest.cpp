// The selection dialog's list logic over its real session on embedded tenant databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "select/MandantenDatabaseSelection.h"
#include "select/SessionTenantSource.h"
#include "tests/select/EmbeddedTenantFiles.h"

namespace zarno::select {
namespace {

class QuietListener : public SelectionListener {
 public:
  void TenantListChanged() override {}
  void SelectionChanged() override {}
  void ProcessPendingEvents() override {}
};

class EmbeddedSelectionTest : public ::testing::Test {
 protected:
  MandantenDatabaseSelection& Create(
      const std::vector<std::string>& aliases,
      std::string password = testing::EmbeddedTenantFiles::kInternalPassword) {
    source.emplace(files.directory(), std::move(password));
    selection.emplace(aliases, *source, listener);
    selection->SelectFirstAlias();
    return *selection;
  }

  std::vector<std::string> TenantLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < selection->TenantCount(); ++i) {
      lines.push_back(selection->TenantLine(i));
    }
    return lines;
  }

  testing::EmbeddedTenantFiles files;
  QuietListener listener;
  std::optional<SessionTenantSource> source;
  std::optional<MandantenDatabaseSelection> selection;
};

TEST_F(EmbeddedSelectionTest, lists_the_tenants_of_the_first_alias_in_number_order) {
  auto& s = Create({"XE", "Zweite"});
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-", "0007-Muster", "1007-Spaet"}));
  EXPECT_EQ(s.TenantIndex(), 0);
  EXPECT_FALSE(source->Connected());
  EXPECT_EQ(source->Session().LogonUsername, "tvxinternal");
}

TEST_F(EmbeddedSelectionTest, embedded_aliases_are_routed_without_regard_to_case) {
  Create({"xe"});
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-", "0007-Muster", "1007-Spaet"}));
}

TEST_F(EmbeddedSelectionTest, a_tenant_above_9999_is_chosen_and_handed_back_whole) {
  auto& s = Create({"XE", "Zweite"});
  s.Preselect("Zweite", 12345);
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0003-Beta", "12345-Gross"}));
  EXPECT_EQ(s.TenantIndex(), 1);
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "Zweite");
  EXPECT_EQ(s.SelectedMandant(), 12345);
}

TEST_F(EmbeddedSelectionTest, refused_logons_keep_the_tenants_of_the_alias_before) {
  for (const std::string alias : {"Falsch", "Fehlt"}) {
    SCOPED_TRACE(alias);
    auto& s = Create({"XE", alias});
    s.SelectTenantIndex(1);
    s.SelectAliasIndex(1);
    EXPECT_NO_THROW(s.LoadTenantsOfSelectedAlias());
    EXPECT_FALSE(source->Connected());
    EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-", "0007-Muster", "1007-Spaet"}));
    s.Confirm();
    EXPECT_EQ(s.SelectedAlias(), alias);
    EXPECT_EQ(s.SelectedMandant(), 7);
  }
}

TEST_F(EmbeddedSelectionTest, a_wrong_internal_password_in_the_settings_lists_nothing) {
  auto& s = Create({"XE"}, "falsch");
  EXPECT_EQ(s.TenantCount(), 0);
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "XE");
  EXPECT_EQ(s.SelectedMandant(), 0);
}

TEST_F(EmbeddedSelectionTest, a_failing_tenant_query_leaves_the_session_connected_until_the_next) {
  auto& s = Create({"XE", "Kaputt", "Leer"});
  s.SelectAliasIndex(1);
  try {
    s.LoadTenantsOfSelectedAlias();
    ADD_FAILURE() << "no error";
  } catch (const db::EOracleError& e) {
    EXPECT_EQ(e.ErrorCode(), 904);
  }
  EXPECT_TRUE(source->Connected());
  EXPECT_EQ(s.TenantCount(), 0);
  EXPECT_EQ(s.SelectedMandant(), -1);

  s.SelectAliasIndex(2);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_FALSE(source->Connected());
  EXPECT_EQ(s.TenantCount(), 0);
  s.ConfirmWithDefaults();
  EXPECT_EQ(s.SelectedAlias(), "Leer");
  EXPECT_EQ(s.SelectedMandant(), 1);
}

TEST_F(EmbeddedSelectionTest, a_missing_oracle_client_is_not_a_silent_logon_failure) {
  auto& s = Create({"XE", "ORCL"});
  s.SelectAliasIndex(1);
  try {
    s.LoadTenantsOfSelectedAlias();
    ADD_FAILURE() << "no error";
  } catch (const db::EOracleError&) {
    ADD_FAILURE() << "an Oracle error";
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Initialization error", 0), 0u) << e.what();
  }
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-", "0007-Muster", "1007-Spaet"}));
}

}  // namespace
}  // namespace zarno::select
