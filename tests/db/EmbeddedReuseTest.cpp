// The access layer and the embedded driver keep row, bind and statement buffers between calls;
// every run must still see only its own values.
#include <string>
#include <vector>

#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

using EmbeddedReuseTest = BothCursorKindsTest;

std::string LongText(int n) {
  return "Bezeichnung " + std::to_string(n) + " mit einem Text, der nicht kurz ist";
}

TEST_P(EmbeddedReuseTest, reopened_queries_and_rebound_texts_give_each_run_its_own_values) {
  auto session = Connect();
  OracleQuery insert(*session,
                     "insert into tvxcs.mandanten (mandant, bezeichnung, loginok) "
                     "values (:m, :name, :login)");
  insert.DeclareVariable(":M", VariableType::Integer);
  insert.DeclareVariable(":NAME", VariableType::String);
  insert.DeclareVariable(":LOGIN", VariableType::String);
  // Long, short and empty texts in turn through the same statement.
  for (int m = 1; m <= 20; ++m) {
    insert.ClearVariables();
    insert.SetVariable("m", m);
    insert.SetVariable("name", m % 3 == 0 ? std::string() : m % 3 == 1 ? LongText(m) : "k");
    if (m % 2 == 0) insert.SetVariable("login", "J");
    insert.Execute();
  }
  const auto expectedName = [](int m) {
    return m % 3 == 0 ? std::string() : m % 3 == 1 ? LongText(m) : std::string("k");
  };

  // The second column is text for even tenants and a number for odd ones.
  OracleDataSet query(*session,
                      "select mandant, case when mandant % 2 = 0 then bezeichnung else mandant "
                      "end as mixed, bezeichnung, loginok from tvxcs.mandanten "
                      "where mandant <= :upto order by mandant");
  query.DeclareVariable(":UPTO", VariableType::Integer);
  for (int upto : {3, 0, 1, 20, 2, 0, 20}) {
    SCOPED_TRACE(upto);
    query.SetVariable("upto", upto);
    query.Open();
    int m = 0;
    for (; !query.Eof(); query.Next()) {
      ++m;
      SCOPED_TRACE(m);
      EXPECT_EQ(query.FieldByName("MANDANT").AsInteger(), m);
      EXPECT_EQ(query.FieldByName("MIXED").AsString(),
                m % 2 == 0 ? expectedName(m) : std::to_string(m));
      EXPECT_EQ(query.FieldByName("MIXED").IsNull(), m % 2 == 0 && expectedName(m).empty());
      EXPECT_EQ(query.FieldByName("BEZEICHNUNG").AsString(), expectedName(m));
      EXPECT_EQ(query.FieldByName("LOGINOK").AsString(), m % 2 == 0 ? "J" : "");
    }
    EXPECT_EQ(m, upto);
    EXPECT_TRUE(query.FieldByName("BEZEICHNUNG").IsNull()) << "no row left over";
    query.Close();
  }
}

TEST_P(EmbeddedReuseTest, a_column_name_the_select_repeats_always_means_its_first_column) {
  auto session = Connect();
  Run(*session, "insert into tvxcs.mandanten (mandant, bezeichnung) values (4, 'Vier')");
  OracleDataSet query(*session,
                      "select mandant, bezeichnung, mandant * 10 as Mandant from tvxcs.mandanten");
  query.Open();
  ASSERT_EQ(query.Fields().size(), 3u);
  for (const char* before : {"BEZEICHNUNG", "mandant", "Bezeichnung", "MANDANT"}) {
    SCOPED_TRACE(before);
    query.FieldByName(before);
    EXPECT_EQ(query.FieldByName("Mandant").AsString(), "4");
  }
  EXPECT_EQ(query.Fields().at(2).AsString(), "40");
}

// A dataset reads its cursor's column names once per prepared cursor: after a logon the select
// is prepared anew and the fields are those of the table as it is then.
TEST_P(EmbeddedReuseTest, fields_follow_the_columns_of_a_select_prepared_anew_after_a_logon) {
  auto session = Connect();
  Run(*session, "create table tvxcs.reuse_columns (a integer, b text)");
  Run(*session, "insert into tvxcs.reuse_columns values (1, 'eins')");
  OracleDataSet query(*session, "select * from tvxcs.reuse_columns");
  for (int open = 0; open < 2; ++open) {
    query.Open();
    ASSERT_EQ(query.Fields().size(), 2u);
    EXPECT_EQ(query.FieldByName("B").AsString(), "eins");
    query.Close();
  }
  Run(*session, "alter table tvxcs.reuse_columns add column c text default 'drei'");
  session->LogOff();
  session->LogOn();
  query.Open();
  ASSERT_EQ(query.Fields().size(), 3u);
  EXPECT_EQ(query.FieldByName("A").AsInteger(), 1);
  EXPECT_EQ(query.FieldByName("B").AsString(), "eins");
  EXPECT_EQ(query.FieldByName("C").AsString(), "drei");
}

TEST_P(EmbeddedReuseTest, posts_of_changing_column_sets_and_failed_locks_write_what_they_say) {
  AddCommittedFirma();
  auto session = Connect();
  OracleDataSet firma(*session, "select firmen.*, firmen.ROWID from tvxcs.firmen");
  const auto committedScalar = [&](const std::string& sql) {
    auto observer = Connect();
    return Scalar(*observer, sql);
  };
  const auto committed = [&](const char* column) {
    return committedScalar(std::string("select ") + column + " from tvxcs.firmen");
  };
  struct Step {
    const char* name;
    std::vector<std::pair<const char*, const char*>> fields;
    bool locked;  // the row lock fails as if another session held it
  };
  const Step steps[] = {
      {"one column", {{"EMAILPIN", "p1"}}, false},
      {"locked", {{"TELEFON", "0"}}, true},
      {"locked again", {{"TELEFON", "0"}, {"KURZNAME", "Neu"}}, true},
      {"two others", {{"TELEFON", "0712"}, {"KURZNAME", "Vendor Neu"}}, false},
      {"first again", {{"EMAILPIN", "p2"}}, false},
      {"a long text", {{"ADRESSE", "Hauptstrasse 1, 70173 Stuttgart, Deutschland"}}, false},
      {"to NULL", {{"ADRESSE", ""}, {"EMAILPIN", "p3"}}, false},
  };
  int pending = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Run(*session, "insert into tvxcs.unternehmen (MANDANT, KENNUNGUNTERNEHMEN) values (7, 'C" +
                      std::to_string(++pending) + "')");
    firma.Open();
    firma.Edit();
    for (const auto& [column, value] : step.fields) firma.FieldByName(column).SetAsString(value);
    driver_.SimulateLockedRows(step.locked);
    if (step.locked) {
      EXPECT_THROW(firma.Post(), EDatabaseError);
      driver_.SimulateLockedRows(false);
      firma.Cancel();
      EXPECT_EQ(Scalar(*session, "select count(*) from tvxcs.unternehmen"), std::to_string(pending))
          << "earlier inserts stay pending";
      continue;
    }
    firma.Post();
    for (const auto& [column, value] : step.fields) EXPECT_EQ(committed(column), value);
    EXPECT_EQ(committedScalar("select count(*) from tvxcs.unternehmen"), std::to_string(pending))
        << "the post committed the inserts before it";
    firma.Edit();  // what was posted is what is read now
    firma.Cancel();
  }
  EXPECT_EQ(committed("TELEFON"), "0712");
  EXPECT_EQ(committed("KURZNAME"), "Vendor Neu");
}

INSTANTIATE_TEST_SUITE_P(Cursors, EmbeddedReuseTest, ::testing::Bool(),
                         EmbeddedReuseTest::CursorKindName);

}  // namespace
}  // namespace zarno::db::testing
