// The round trips to the server that the onboarding run pays over the Oracle driver, counted by
// the fake client: per entry on the insert path (an empty tenant), the edit path (a second run
// over the same rows) and the post path (a second run with changed values), and per run. They
// are pinned, so that a describe, a second fetch, a ping or a version query per statement cannot
// come back unnoticed; docs/oracle-driver.md gives the reason of each that remains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/drivers/oci/OciDriver.h"
#include "tests/db/oci/FakeClient.h"
#include "tests/db/oci/FakeOracleRun.h"
#include "tests/db/oci/FakeTenantTables.h"

namespace zarno::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kInternalPassword[] = "internal-pw";
constexpr char kOperatorPassword[] = "operator-pw";
constexpr int kEntries = 4;

// Entries of one vendor each, each with a company of its own; `changed` gives another e-mail
// address and ZIP password, so that a second run posts the e-mail company and the vendor row.
std::unique_ptr<datahub::TOnboardingList> Entries(bool changed) {
  auto list = std::make_unique<datahub::TOnboardingList>();
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(1000 + i);
    datahub::TOnboardInfo* item = list->Add();
    item->SetCompanyID("C" + n);
    item->SetVendorID("V" + n);
    item->SetVendorName("Spedition " + n);
    item->SetCompanyMessageQueue("MQ-C" + n);
    item->SetCompanyEMailAddress("c" + n + (changed ? "@example.net" : "@example.org"));
    item->SetContractorMessageQueue("MQ-V" + n);
    item->SetMessageQueueUserID("mq-" + n);
    item->SetMessageQueuePassword("queue-pw-" + n);
    item->SetZIPPassword("zip-pw-" + n + (changed ? "-new" : ""));
    item->SetEMailPin("pin-" + n);
  }
  return list;
}

class OciRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Reset();
    ScriptLoginQueries(
        [&](const char* fragment, const char* columns) { fake_.AddQuery(fragment, columns); },
        [&](const char* mandant, const char* name) {
          fake_.AddRow({mandant, name});
        });
    for (const FakeTableSpec& table : kFakeTenantTables) fake_.KeepTable(table.name, table.columns);
  }
  void TearDown() override { EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty()); }

  FakeRunResult Run(bool changed) {
    return RunOverFakeClient(kFakeClient, control_, Entries(changed), kInternalPassword,
                             kOperatorPassword);
  }

  FakeClient fake_;
  FakeRoundTripControl control_{
      [this](const char* kind) { return fake_.RoundTrips(kind); },
      [this](int microseconds) { fake_.SetRoundTripDelay(microseconds); }};
};

// Only the kinds with round trips, so that a new kind shows in the failure.
RoundTripCounts Paid(const RoundTripCounts& counts) {
  RoundTripCounts paid;
  for (const auto& [kind, count] : counts) {
    if (count != 0) paid[kind] = count;
  }
  return paid;
}

TEST_F(OciRoundTripTest, each_path_pays_the_round_trips_of_its_statements_and_no_more) {
  enum class Path { Insert, Edit, Post };
  struct Case {
    Path path;
    // Insert: three lookups, each answered with its execute (the end of the rows comes with
    // it), and three inserts. Edit: the company lookup; the e-mail company and the vendor each
    // looked up and read again by ROWID. Post: the edit path, and for the e-mail company and the
    // vendor a savepoint, the lock with its compare, the update and the commit.
    RoundTripCounts perEntry;
    // The four option rows (looked up and inserted, or looked up and read again) and the run's
    // commit.
    RoundTripCounts rest;
  };
  const Case cases[] = {
      {Path::Insert, {{"all", 6}, {"execute", 6}}, {{"all", 9}, {"commit", 1}, {"execute", 8}}},
      {Path::Edit, {{"all", 5}, {"execute", 5}}, {{"all", 9}, {"commit", 1}, {"execute", 8}}},
      {Path::Post,
       {{"all", 13}, {"commit", 2}, {"execute", 11}},
       {{"all", 9}, {"commit", 1}, {"execute", 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.path));
    SetUp();
    if (c.path != Path::Insert) Run(false);
    const FakeRunResult result = Run(c.path == Path::Post);
    ASSERT_EQ(result.atEntry.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(Paid(result.PerEntry()), c.perEntry);
    // The first entry pays what the others do: nothing is described before its first execute.
    EXPECT_EQ(Paid(Difference(result.atEntry[1], result.atEntry[0])), c.perEntry);
    RoundTripCounts expected = c.rest;
    for (const auto& [kind, count] : c.perEntry) expected[kind] += kEntries * count;
    EXPECT_EQ(Paid(result.run), expected);
  }
}

TEST_F(OciRoundTripTest, a_query_fetches_two_rows_a_round_trip_and_learns_its_end_with_the_last) {
  fake_.AddQuery("from tvxcs.liste", "ID:NUMBER");
  for (int i = 1; i <= 5; ++i) fake_.AddRow({std::to_string(i)});
  oci::OciDriver driver({kFakeClient});
  auto connection = driver.LogOn("scott", "tiger", "XE");
  const int atStart = fake_.RoundTrips();
  auto cursor = connection->Prepare("select * from tvxcs.liste");
  EXPECT_EQ(fake_.RoundTrips(), atStart);  // a prepare is local
  // The execute brings rows 1 and 2; a fetch brings 3 and 4, another 5 with the end.
  int rows = 0;
  cursor->Execute();
  while (cursor->Fetch()) ++rows;
  EXPECT_EQ(rows, 5);
  cursor->Close();
  EXPECT_EQ(fake_.RoundTrips("execute"), 2);  // the session's formats, and this one
  EXPECT_EQ(fake_.RoundTrips("fetch"), 2);
  EXPECT_EQ(fake_.RoundTrips() - atStart, 3);
  connection->LogOff();
}

TEST_F(OciRoundTripTest, columns_asked_for_before_the_first_execute_cost_one_describe) {
  fake_.AddQuery("from tvxcs.liste", "ID:NUMBER,NAME:VARCHAR2(20)");
  fake_.AddRow({"1", "eins"});
  oci::OciDriver driver({kFakeClient});
  auto connection = driver.LogOn("scott", "tiger", "XE");
  auto described = connection->Prepare("select * from tvxcs.liste");
  EXPECT_THAT(described->ColumnNames(), ElementsAre("ID", "NAME"));
  EXPECT_THAT(described->ColumnNames(), ElementsAre("ID", "NAME"));
  EXPECT_EQ(fake_.RoundTrips("describe"), 1);
  auto executed = connection->Prepare("select * from tvxcs.liste where id = 1");
  executed->Execute();
  EXPECT_THAT(executed->ColumnNames(), ElementsAre("ID", "NAME"));
  ASSERT_TRUE(executed->Fetch());
  EXPECT_EQ(executed->Column(1), Value(std::string("eins")));
  EXPECT_FALSE(executed->Fetch());
  executed->Close();
  EXPECT_EQ(fake_.RoundTrips("describe"), 1);
  EXPECT_EQ(fake_.RoundTrips("fetch") + fake_.RoundTrips("cancel"), 0);
  connection->LogOff();
}

// The fake's kept tables follow the transaction: a rollback takes back what it inserted.
TEST_F(OciRoundTripTest, a_kept_table_loses_rolled_back_rows_and_keeps_committed_ones) {
  oci::OciDriver driver({kFakeClient});
  auto connection = driver.LogOn("scott", "tiger", "XE");
  auto insert = connection->Prepare(
      "insert into tvxcs.optionen (Mandant,Username,OptionID,Wert) values (:M,:U,:O,:W)");
  auto lookup = connection->Prepare("select * from tvxcs.optionen where mandant = :M");
  const auto write = [&](const std::string& option) {
    insert->Bind({Variable("M", VariableType::Integer, std::int64_t{1}),
                  Variable("U", VariableType::String, std::string("TVXBATCH")),
                  Variable("O", VariableType::String, option),
                  Variable("W", VariableType::String, std::string("True"))});
    insert->Execute();
  };
  const auto options = [&] {
    std::vector<std::string> found;
    lookup->Bind({Variable("M", VariableType::Float, 1.0)});
    lookup->Execute();
    while (lookup->Fetch()) found.push_back(std::get<std::string>(lookup->Column(2)));
    return found;
  };
  write("ROLLEDBACK");
  connection->Rollback();
  write("KEPT");
  connection->Commit();
  EXPECT_THAT(options(), ElementsAre("KEPT"));
  connection->LogOff();
}

}  // namespace
}  // namespace zarno::db::testing
