// zarno-onboard doctor --database over the Oracle driver and the fake client's schema model: a
// missing column, a missing privilege, a narrower column, a trigger and a character set that is
// not Unicode are found and named; nothing is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli/DoctorReport.h"
#include "db/drivers/oci/OciDriver.h"
#include "db/drivers/sqlite/ReferenceSchema.h"
#include "tests/db/oci/FakeClient.h"
#include "tests/db/oci/FakeSchemaScript.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

using db::testing::FakeSchemaScript;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// MANDANTEN and BENUTZER are listed here but not in kWrittenTables, so Schema() gives them columns
// while their only grants go to TVXINTERNAL. The names carry no owner because they are also the
// keys for ReferenceTenantColumns; "TVXCS." is put in front for the model.
constexpr const char* kTenantTables[] = {"MANDANTEN",        "BENUTZER", "UNTERNEHMEN",
                                         "EMAILUNTERNEHMEN", "FIRMEN",   "OPTIONEN"};
constexpr const char* kWrittenTables[] = {"UNTERNEHMEN", "EMAILUNTERNEHMEN", "FIRMEN", "OPTIONEN"};

// "ORCL" is no alias of the settings, so it goes to the Oracle driver.
std::vector<std::string> Doctor(bool asTheRun = true) {
  std::vector<std::string> arguments{"doctor", "--database", "ORCL"};
  // With an account named the command needs its password, so callers pass one on standard input;
  // the call with `false` passes none.
  if (asTheRun) arguments.insert(arguments.end(), {"--mandant", "0001", "--user", "sysdba"});
  return arguments;
}

// The fake's script, journal and schema model are static state inside the loaded library, shared
// by whatever loads it in this process. Each test therefore starts with Script(), which clears
// them, then builds a model with Schema(), and only then runs the command or opens a connection.
class DoctorDatabaseOciTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    environment_.Set("ORACLE_HOME", db::testing::kFakeHome);
    Script();
  }

  void Script() {
    // Reset also clears the schema model and the journal, so Schema() has to come after Script();
    // the other way round the model would be gone before the command runs.
    fake_.Reset();
    // What the login reads: the tenant exists, the user is not mapped, no option row yet.
    fake_.AddQuery("from tvxcs.mandanten", "MANDANT:NUMBER,BEZEICHNUNG:VARCHAR2(60)");
    // AddRow appends to the query added last, so this must stay directly behind the MANDANTEN
    // query. The row holds 1 where the command line says 0001, and the tenant must still be found.
    fake_.AddRow({"1", "Muster"});
    // A query scripted without rows describes its columns and returns nothing. Left out
    // altogether, it would go on to the schema model and, if unknown there too, fail with
    // ORA-00942.
    fake_.AddQuery("from tvxcs.benutzer",
                   "INTERNALUSERNAME:VARCHAR2(30),INTERNALPASSWORD:VARCHAR2(30)");
    fake_.AddQuery("from tvxcs.optionen",
                   "MANDANT:NUMBER,USERNAME:VARCHAR2(30),OPTIONID:VARCHAR2(30),ROWID:ROWID");
  }

  // The tenant tables as the embedded schema has them, but `changed` (table, column) made as
  // `change` says; tvxinternal may read the two login tables, SYSDBA everything it writes.
  void Schema(const std::function<bool(const std::string&, const db::ColumnFacts&)>& skip = {},
              const std::string& firmenPrivileges = "SELECT,INSERT,UPDATE") {
    FakeSchemaScript schema(fake_.Library());
    for (const char* table : kTenantTables) {
      const std::string name = std::string("TVXCS.") + table;
      for (const db::ColumnFacts& column : db::sqlite::ReferenceTenantColumns(table)) {
        // The default `skip` is an empty std::function, and calling that throws, hence the test
        // before the call.
        if (skip && skip(table, column)) continue;
        schema.Column(name, column.name, column.type, static_cast<int>(column.length));
      }
    }
    // TVXINTERNAL gets nothing on the written tables; the test that logs on under it alone relies
    // on this to see ORA-00942 for FIRMEN.
    schema.Grant("TVXINTERNAL", "TVXCS.MANDANTEN", "SELECT");
    schema.Grant("TVXINTERNAL", "TVXCS.BENUTZER", "SELECT");
    for (const char* table : kWrittenTables) {
      const std::string name = std::string("TVXCS.") + table;
      // Only the privileges on FIRMEN vary. "SELECT,UPDATE" leaves the table visible to SYSDBA but
      // takes away the insert, which gives ORA-01031 instead of ORA-00942.
      schema.Grant("SYSDBA", name,
                   std::string(table) == "FIRMEN" ? firmenPrivileges : "SELECT,INSERT,UPDATE");
    }
  }

  // The lines of the report that begin with `status`.
  static std::vector<std::string> LinesOf(const CliResult& result, const std::string& status) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(result.out)) {
      if (line.starts_with(status)) lines.push_back(line);
    }
    return lines;
  }

  // Looks at the writes in two ways: Committed() shows what a commit or the end of a session made
  // permanent, and the journal shows a write that was executed but rolled back.
  void ExpectNothingWritten() {
    EXPECT_THAT(fake_.Committed(), IsEmpty());
    // Statements that are only parsed are journaled as "parse ...", so an insert checked that way
    // does not count here. The comparison below respects case, hence both spellings of select.
    for (const std::string& line : fake_.Journal({"execute "})) {
      EXPECT_TRUE(line.starts_with("execute select") || line.starts_with("execute SELECT") ||
                  line.starts_with("execute ALTER SESSION"))
          << line;
    }
    EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty());
  }

  db::testing::FakeClient fake_;
};

TEST_F(DoctorDatabaseOciTest, a_schema_as_the_embedded_one_is_all_ok_and_nothing_is_written) {
  Schema();
  const CliResult result = RunCli(Doctor(), std::string(kOperatorPassword) + "\n");
  EXPECT_EQ(result.status, kExitOk) << result.out << result.err;
  EXPECT_THAT(LinesOf(result, "warning"), IsEmpty()) << result.out;
  EXPECT_THAT(LinesOf(result, "failure"), IsEmpty()) << result.out;
  // The status is padded to nine characters: "ok" and seven blanks, "warning" or "failure" and
  // two. The expected texts must keep that spacing.
  EXPECT_THAT(result.out, HasSubstr("ok       statement InsertFirmaQuery: parsed under SYSDBA"));
  EXPECT_THAT(result.out, HasSubstr("ok       row lock of FirmaQuery: parsed under SYSDBA"));
  EXPECT_THAT(result.out, HasSubstr("ok       update of FirmaQuery: parsed under SYSDBA"));
  EXPECT_THAT(result.out, HasSubstr("ok       server: version 19.0.0.0.0"));
  EXPECT_THAT(result.out, HasSubstr("ok       tenant: 0001 \"Muster\" in tvxcs.mandanten"));
  EXPECT_THAT(result.out, HasSubstr("ok       option TVXBATCH/MESSAGEQUEUEAKTIV: no row"));
  // The statements were parsed, never run.
  EXPECT_THAT(fake_.Journal({"parse insert into tvxcs.firmen"}).size(), 1u);
  ExpectNothingWritten();
}

struct FindingCase {
  const char* name;
  std::function<void(FakeSchemaScript&)> extra;  // after the schema
  // Columns for which this returns true are left out. A case that alters a column drops it here
  // and adds it again in `extra`, so the model never holds both forms.
  std::function<bool(const std::string&, const db::ColumnFacts&)> skip;
  const char* firmenPrivileges;
  int status;
  std::vector<std::string> lines;  // each a line of the report, from its start
};

TEST_F(DoctorDatabaseOciTest, each_fault_is_found_and_named) {
  const auto columnIs = [](const char* table, const char* column) {
    // Captured by value, since the returned lambda is called long after `table` and `column` of
    // this call are gone; both point to string literals, which stay valid.
    return [=](const std::string& t, const db::ColumnFacts& c) {
      return t == table && c.name == column;
    };
  };
  // In the last case the expected 11.2.0.4.0 can only come from the schema model, because the
  // fake's OCIServerVersion always answers 19.0.0.0.0.
  const FindingCase cases[] = {
      {"a missing column",
       {},
       columnIs("FIRMEN", "EMAILPIN"),
       "SELECT,INSERT,UPDATE",
       kExitDoctorFailures,
       {"failure  statement InsertFirmaQuery: ORA-00904: \"EMAILPIN\": invalid identifier; fix: "
        "add the column to tvxcs.firmen as the embedded schema has it",
        "failure  tvxcs.firmen.EMAILPIN: missing; the response field EMailPin is written to it; "
        "fix: add it as VARCHAR2(30 CHAR)"}},
      {"a missing privilege",
       {},
       {},
       "SELECT,UPDATE",
       kExitDoctorFailures,
       {"failure  statement InsertFirmaQuery: ORA-01031: insufficient privileges under SYSDBA; "
        "fix: create tvxcs.firmen or grant SYSDBA the privilege on it"}},
      {"a narrower column",
       [](FakeSchemaScript& schema) { schema.Column("TVXCS.FIRMEN", "EMAILPIN", "VARCHAR2", 20); },
       columnIs("FIRMEN", "EMAILPIN"),
       "SELECT,INSERT,UPDATE",
       kExitDoctorWarnings,
       {"warning  tvxcs.firmen.EMAILPIN: VARCHAR2(20 CHAR) is narrower than the embedded "
        "schema's VARCHAR2(30 CHAR): a longer text of the response field EMailPin fails its "
        "insert or update (ORA-12899); fix: widen it to VARCHAR2(30 CHAR)"}},
      {"a column counting bytes in AL32UTF8",
       [](FakeSchemaScript& schema) {
         // The last argument makes the length count bytes. An umlaut takes 2 bytes in AL32UTF8, so
         // 31 of them need 62 bytes and overflow the column at barely half of its 60 characters.
         schema.Column("TVXCS.FIRMEN", "KURZNAME", "VARCHAR2", 60, true);
       },
       columnIs("FIRMEN", "KURZNAME"),
       "SELECT,INSERT,UPDATE",
       kExitDoctorWarnings,
       {"warning  tvxcs.firmen.KURZNAME: VARCHAR2(60 BYTE) counts bytes, and in AL32UTF8 a "
        "letter may take up to 4: a text of the response field VendorName with umlauts fails "
        "before 60 characters (ORA-12899); fix: change it to VARCHAR2(60 CHAR)"}},
      {"a trigger",
       [](FakeSchemaScript& schema) {
         schema.Trigger("TVXCS.FIRMEN", "FIRMEN_AUDIT", "BEFORE EACH ROW", "INSERT OR UPDATE");
       },
       {},
       "SELECT,INSERT,UPDATE",
       kExitDoctorWarnings,
       {"warning  triggers on tvxcs.firmen: FIRMEN_AUDIT (BEFORE EACH ROW INSERT OR UPDATE, "
        "ENABLED): a trigger can refuse the run's rows or write elsewhere; fix: check what it "
        "does before the run"}},
      {"a character set that is not Unicode",
       [](FakeSchemaScript& schema) { schema.Server("WE8ISO8859P1", "AL16UTF16", "11.2.0.4.0"); },
       {},
       "SELECT,INSERT,UPDATE",
       kExitDoctorWarnings,
       {"ok       server: version 11.2.0.4.0",
        "warning  character set: WE8ISO8859P1 is neither AL32UTF8 nor UTF8: the texts of the "
        "response fields CompanyID, CompanyEMailAddress, CompanyMessageQueue, VendorID, "
        "VendorName, ZIPPassword, EMailPin, ContractorMessageQueue, MessageQueueUserID, "
        "MessageQueuePassword are converted to it; umlauts survive, a \"€\" does not; fix: a "
        "database in AL32UTF8; until then, check such texts after the run"}},
  };
  for (const FindingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole loop, so each case clears the fake itself; otherwise columns,
    // triggers and journal lines of the case before would leak into this one.
    Script();
    Schema(c.skip, c.firmenPrivileges);
    // Works on the same library as Schema(), so `extra` adds to the model just built.
    FakeSchemaScript schema(fake_.Library());
    if (c.extra) c.extra(schema);
    const CliResult result = RunCli(Doctor(), std::string(kOperatorPassword) + "\n");
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& expected : c.lines) {
      // Compares whole lines, so a changed ending fails too. Further lines in the report are
      // allowed.
      EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
          << expected << "\n--- report:\n"
          << result.out;
    }
    ExpectNothingWritten();
  }
}

// InsertFirmaQuery cannot be parsed under tvxinternal, which has no grant on FIRMEN. Without a run
// account that says nothing about the run, so the report must say "ok" with the reason and the
// exit status must stay kExitOk.
TEST_F(DoctorDatabaseOciTest, under_tvxinternal_alone_the_run_accounts_privileges_are_not_checked) {
  Schema();
  const CliResult result = RunCli(Doctor(false));
  EXPECT_EQ(result.status, kExitOk) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("ok       privileges of the run's account: not checked"));
  EXPECT_THAT(
      result.out,
      HasSubstr("ok       statement InsertFirmaQuery: ORA-00942: table or view does not "
                "exist under tvxinternal; the privileges of the run's account not checked"));
  EXPECT_THAT(result.out, HasSubstr("ok       option rows: not read"));
  // Nothing logs on under the run's account.
  for (const std::string& line : fake_.Journal({"logon"}))
    EXPECT_TRUE(line.starts_with("logon tvxinternal/")) << line;
  ExpectNothingWritten();
}

// Guards the other tests: the text matches no scripted fragment and no dictionary query of the
// model, so the execute ends in ORA-00942 rather than an empty result that a check could take for
// "nothing found".
TEST_F(DoctorDatabaseOciTest, a_dictionary_query_the_model_does_not_know_fails) {
  Schema();
  db::oci::OciDriver driver;
  const std::unique_ptr<db::DriverConnection> connection =
      driver.LogOn("tvxinternal", kInternalPassword, "ORCL");
  // The statement is a temporary inside the lambda, so it is gone before LogOff; the fake notes a
  // statement released after its session ended as misuse.
  db::testing::ExpectOracleError(
      [&] { connection->Prepare("SELECT OWNER FROM ALL_TABLES")->Execute(); }, 942);
  connection->LogOff();
}

}  // namespace
}  // namespace zarno::cli::testing
