// The selection dialog's list logic against a scripted tenant source.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "select/MandantenDatabaseSelection.h"
#include "tests/select/ScriptedTenantSource.h"

namespace zarno::select {
namespace {

class RecordingListener : public SelectionListener {
 public:
  std::function<void()> onProcessPendingEvents;
  int listChanges = 0;

  void TenantListChanged() override { ++listChanges; }
  void SelectionChanged() override {}
  void ProcessPendingEvents() override {
    if (onProcessPendingEvents) onProcessPendingEvents();
  }
};

class SelectionLogicTest : public ::testing::Test {
 protected:
  SelectionLogicTest() {
    source.databases["ALPHA"].rows = {{"1", "Erster"}, {"7", "Muster"}, {"12", ""}};
    source.databases["BETA"].rows = {{"3", "Beta"}, {"1007", "Spaet"}};
    source.databases["EMPTY"].rows = {};
    source.databases["REFUSED"].refuseLogon = true;
    source.databases["BROKEN"].failQuery = true;
  }

  MandantenDatabaseSelection& Create(std::vector<std::string> aliases) {
    selection.emplace(aliases, source, listener);
    selection->SelectFirstAlias();
    source.calls.clear();
    return *selection;
  }

  std::vector<std::string> TenantLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < selection->TenantCount(); ++i) {
      lines.push_back(selection->TenantLine(i));
    }
    return lines;
  }

  ScriptedTenantSource source;
  RecordingListener listener;
  std::optional<MandantenDatabaseSelection> selection;
};

TEST(SelectionHelpers, client_own_aliases_are_left_out_in_exact_case_only) {
  const std::vector<std::string> client = {"alpha",
                                           "EXTPROC_CONNECTION_DATA",
                                           "extproc_connection_data",
                                           "Oraclr_Connection_Data",
                                           "ORACLR_CONNECTION_DATA",
                                           "XE"};
  EXPECT_EQ(FilterClientAliases(client),
            (std::vector<std::string>{"alpha", "extproc_connection_data", "Oraclr_Connection_Data",
                                      "XE"}));
}

TEST(SelectionHelpers, tenant_entries_and_their_numbers) {
  struct Case {
    TenantRow row;
    std::string entry;
    std::int32_t number;
  } const cases[] = {
      {{"7", "Muster"}, "0007-Muster", 7},
      {{"7", ""}, "0007-", 7},
      {{"1", "A-B"}, "0001-A-B", 1},
      {{"9999", "Letzter"}, "9999-Letzter", 9999},
      {{"12345", "Gross"}, "12345-Gross", 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(TenantEntry(c.row), c.entry);
    EXPECT_EQ(TenantNumberOfEntry(c.entry), c.number);
  }
}

TEST(SelectionHelpers, line_text_is_empty_outside_the_list) {
  const std::vector<std::string> lines = {"a", "b"};
  EXPECT_EQ(LineText(lines, 0), "a");
  EXPECT_EQ(LineText(lines, 1), "b");
  EXPECT_EQ(LineText(lines, 2), "");
  EXPECT_EQ(LineText(lines, -1), "");
  EXPECT_EQ(LineText({}, 0), "");
}

TEST(SelectionHelpers, search_finds_the_first_line_containing_the_text) {
  const std::vector<std::string> lines = {"0001-Erster", "0007-Muster", "1007-Jürgen Spät"};
  struct Case {
    std::string search;
    int found;
  } const cases[] = {
      {"007", 1}, {"1007", 2}, {"  muster  ", 1}, {"MUSTER", 1}, {"jürgen", 2}, {"SPÄT", 2},
      {"0", 0},   {"", -1},    {"   ", -1},       {"fehlt", -1}, {"er", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.search + "'");
    EXPECT_EQ(FindLine(lines, c.search), c.found);
  }
}

TEST_F(SelectionLogicTest, creation_loads_the_tenants_of_the_first_alias) {
  selection.emplace(std::vector<std::string>{"ALPHA", "BETA"}, source, listener);
  EXPECT_TRUE(source.calls.empty()) << "nothing before SelectFirstAlias";
  selection->SelectFirstAlias();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"LogOn ALPHA", "Read ALPHA", "LogOff"}));
  EXPECT_EQ(selection->AliasIndex(), 0);
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-Erster", "0007-Muster", "0012-"}));
  EXPECT_EQ(selection->TenantIndex(), 0);
  EXPECT_FALSE(source.Connected());
  EXPECT_EQ(selection->SelectedAlias(), "");
  EXPECT_EQ(selection->SelectedMandant(), -1);
}

TEST_F(SelectionLogicTest, without_aliases_nothing_is_loaded_and_ok_returns_the_initial_choice) {
  auto& s = Create({"EXTPROC_CONNECTION_DATA"});
  EXPECT_EQ(s.AliasCount(), 0);
  EXPECT_EQ(s.AliasIndex(), -1);
  EXPECT_EQ(s.TenantCount(), 0);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_TRUE(source.calls.empty());
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "");
  EXPECT_EQ(s.SelectedMandant(), 0);
}

TEST_F(SelectionLogicTest, preselecting_the_first_alias_logs_on_again_and_picks_the_tenant) {
  auto& s = Create({"ALPHA", "BETA"});
  s.Preselect("ALPHA", 12);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"LogOn ALPHA", "Read ALPHA", "LogOff"}));
  EXPECT_EQ(s.TenantIndex(), 2);
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "ALPHA");
  EXPECT_EQ(s.SelectedMandant(), 12);
}

TEST_F(SelectionLogicTest, preselect_cases) {
  struct Case {
    const char* name;
    std::string alias;
    std::int32_t mandant;
    int aliasIndex;
    std::vector<std::string> logons;
    int tenantIndex;
  } const cases[] = {
      {"other alias and tenant", "BETA", 1007, 1, {"LogOn BETA"}, 1},
      {"tenant not there keeps the first", "BETA", 7, 1, {"LogOn BETA"}, 0},
      {"alias compared in exact case", "beta", 7, 0, {}, 1},
      {"unknown alias searches the first alias's tenants", "GAMMA", 7, 0, {}, 1},
      {"tenant number 0 matches nothing", "ALPHA", 0, 0, {"LogOn ALPHA"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& s = Create({"ALPHA", "BETA"});
    s.Preselect(c.alias, c.mandant);
    std::vector<std::string> logons;
    for (const auto& call : source.calls) {
      if (call.rfind("LogOn", 0) == 0) logons.push_back(call);
    }
    EXPECT_EQ(logons, c.logons);
    EXPECT_EQ(s.AliasIndex(), c.aliasIndex);
    EXPECT_EQ(s.TenantIndex(), c.tenantIndex);
  }
}

TEST_F(SelectionLogicTest, ok_and_double_click_on_an_alias_without_tenants) {
  auto& s = Create({"ALPHA", "EMPTY"});
  s.SelectAliasIndex(1);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_EQ(s.TenantCount(), 0);
  EXPECT_EQ(s.TenantIndex(), -1);
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "EMPTY");
  EXPECT_EQ(s.SelectedMandant(), -1);
  s.ConfirmWithDefaults();
  EXPECT_EQ(s.SelectedAlias(), "EMPTY");
  EXPECT_EQ(s.SelectedMandant(), 1);
}

TEST_F(SelectionLogicTest, double_click_takes_the_selected_lines_after_resetting_the_choice) {
  auto& s = Create({"ALPHA", "BETA"});
  s.SelectTenantIndex(1);
  s.ConfirmWithDefaults();
  EXPECT_EQ(s.SelectedAlias(), "ALPHA");
  EXPECT_EQ(s.SelectedMandant(), 7);
  s.SelectAliasIndex(-1);
  s.SelectTenantIndex(99);
  EXPECT_EQ(s.TenantIndex(), -1);
  s.ConfirmWithDefaults();
  EXPECT_EQ(s.SelectedAlias(), "");
  EXPECT_EQ(s.SelectedMandant(), 1);
}

TEST_F(SelectionLogicTest, refused_logon_keeps_the_earlier_tenants_silently) {
  for (const std::string alias : {"REFUSED", "UNKNOWN"}) {
    SCOPED_TRACE(alias);
    auto& s = Create({"ALPHA", alias});
    s.SelectTenantIndex(1);
    const int changesBefore = listener.listChanges;
    s.SelectAliasIndex(1);
    EXPECT_NO_THROW(s.LoadTenantsOfSelectedAlias());
    EXPECT_EQ(source.calls, (std::vector<std::string>{"LogOn " + alias}));
    EXPECT_EQ(listener.listChanges, changesBefore);
    EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-Erster", "0007-Muster", "0012-"}));
    EXPECT_EQ(s.TenantIndex(), 1);
    s.Confirm();
    EXPECT_EQ(s.SelectedAlias(), alias);
    EXPECT_EQ(s.SelectedMandant(), 7);
  }
}

TEST_F(SelectionLogicTest, errors_other_than_oracle_errors_at_logon_pass) {
  struct ClientMissing : ScriptedTenantSource {
    void LogOn(const std::string&) override {
      throw db::EDatabaseError("Initialization error: libclntsh.so not found");
    }
  } missing;
  MandantenDatabaseSelection s({"ALPHA"}, missing, listener);
  EXPECT_THROW(s.SelectFirstAlias(), db::EDatabaseError);
}

TEST_F(SelectionLogicTest, failing_query_passes_with_the_session_connected_and_no_tenants) {
  auto& s = Create({"ALPHA", "BROKEN", "BETA"});
  s.SelectAliasIndex(1);
  EXPECT_THROW(s.LoadTenantsOfSelectedAlias(), db::EOracleError);
  EXPECT_TRUE(source.Connected());
  EXPECT_EQ(s.TenantCount(), 0);
  EXPECT_EQ(s.SelectedMandant(), -1);
  source.calls.clear();
  s.SelectAliasIndex(2);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_EQ(source.calls,
            (std::vector<std::string>{"LogOff", "LogOn BETA", "Read BETA", "LogOff"}));
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0003-Beta", "1007-Spaet"}));
}

TEST_F(SelectionLogicTest, pending_events_see_the_emptied_list_before_the_query) {
  auto& s = Create({"ALPHA", "BETA"});
  bool processed = false;
  listener.onProcessPendingEvents = [&] {
    processed = true;
    EXPECT_EQ(s.TenantCount(), 0);
    EXPECT_EQ(s.TenantLine(0), "");
    EXPECT_EQ(s.SelectedMandant(), -1);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"LogOn BETA"}));
  };
  s.SelectAliasIndex(1);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_TRUE(processed);
}

TEST_F(SelectionLogicTest, a_selection_asked_for_during_pending_events_runs_after_the_first) {
  auto& s = Create({"ALPHA", "BETA", "EMPTY"});
  int reentries = 0;
  listener.onProcessPendingEvents = [&] {
    if (reentries++ > 0) return;
    // The operator clicks another alias while the first load repaints.
    s.SelectAliasIndex(1);
    s.LoadTenantsOfSelectedAlias();
    s.SelectAliasIndex(2);
    s.LoadTenantsOfSelectedAlias();
  };
  s.LoadTenantsOfSelectedAlias();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"LogOn ALPHA", "Read ALPHA", "LogOff",
                                                    "LogOn EMPTY", "Read EMPTY", "LogOff"}));
  EXPECT_EQ(s.AliasIndex(), 2);
  EXPECT_EQ(s.TenantCount(), 0);
}

TEST_F(SelectionLogicTest, a_failing_load_drops_a_selection_asked_for_meanwhile) {
  auto& s = Create({"ALPHA", "BROKEN"});
  listener.onProcessPendingEvents = [&] { s.LoadTenantsOfSelectedAlias(); };
  s.SelectAliasIndex(1);
  EXPECT_THROW(s.LoadTenantsOfSelectedAlias(), db::EOracleError);
  listener.onProcessPendingEvents = nullptr;
  source.calls.clear();
  s.SelectAliasIndex(0);
  s.LoadTenantsOfSelectedAlias();
  EXPECT_EQ(source.calls,
            (std::vector<std::string>{"LogOff", "LogOn ALPHA", "Read ALPHA", "LogOff"}));
}

TEST_F(SelectionLogicTest, searches_select_the_first_match_and_the_alias_search_loads_nothing) {
  auto& s = Create({"ALPHA", "BETA", "Beta2"});
  s.SearchTenant("007");
  EXPECT_EQ(s.TenantIndex(), 1);
  s.SearchTenant("nichts");
  EXPECT_EQ(s.TenantIndex(), 1);
  s.SearchAlias(" beta ");
  EXPECT_EQ(s.AliasIndex(), 1);
  EXPECT_TRUE(source.calls.empty());
  EXPECT_EQ(TenantLines(), (std::vector<std::string>{"0001-Erster", "0007-Muster", "0012-"}));
  s.SearchAlias("");
  EXPECT_EQ(s.AliasIndex(), 1);
  s.Confirm();
  EXPECT_EQ(s.SelectedAlias(), "BETA");
  EXPECT_EQ(s.SelectedMandant(), 7);
}

TEST_F(SelectionLogicTest, tenant_search_by_number_prefers_the_earlier_entry) {
  auto& s = Create({"BETA"});
  source.databases["BETA"].rows = {{"7", "Muster"}, {"1007", "Spaet"}};
  s.LoadTenantsOfSelectedAlias();
  s.SelectTenantIndex(1);
  s.SearchTenant("007");
  EXPECT_EQ(s.TenantIndex(), 0);
  s.SearchTenant("SPAET");
  EXPECT_EQ(s.TenantIndex(), 1);
}

}  // namespace
}  // namespace zarno::select
