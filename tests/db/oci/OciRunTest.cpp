// zarno-onboard run --dry-run over the Oracle driver and the fake client, which commits what is
// pending when a session ends: a preview must roll back explicitly, and a preview whose rollback
// fails must drop the connection without ending the session, and exit 4.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tests/db/oci/FakeClient.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Two lines, the operator's password first and the PIN second, each ended by a newline. Every run
// below gets them as the second argument of RunCli, so none of these passwords stands among the
// command-line arguments.
const std::string kCredentials = std::string(kOperatorPassword) + "\n" + kPin + "\n";

// "ORCL" is no alias of the settings, so it goes to the Oracle driver.
std::vector<std::string> OracleRun(std::vector<std::string> more) {
  // The arguments every run needs come first and those of the test are appended, so a test names
  // only what it varies, such as --dry-run or --report with its file.
  std::vector<std::string> arguments{"run",    "--database", "ORCL",  "--mandant", "0001",
                                     "--user", "sysdba",     "--key", "KEY-4711"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Each test scripts the fake client, runs the command once per scenario and then judges it from
// three sides: the exit status with the output, the report file, and what the fake noted about the
// session and its commits.
class OciRunTest : public CliTest {
 protected:
  // ORACLE_HOME comes before the loader's own search in the driver's lookup, so the fake's home
  // wins over a client installed on the machine.
  void SetUp() override {
    CliTest::SetUp();
    environment_.Set("ORACLE_HOME", db::testing::kFakeHome);
    Script();
  }

  // Kept apart from SetUp because the test of refused inserts calls it again for each of its
  // cases, so that every case starts from a reset fake with the same queries.
  void Script() {
    fake_.Reset();
    // The tenant exists; no other row anywhere: the user is not mapped, and every row of the
    // run is inserted.
    fake_.AddQuery("from tvxcs.mandanten", "MANDANT:NUMBER,BEZEICHNUNG:VARCHAR2(60)");
    // A row goes to the query added last, so this line must stay before the next AddQuery.
    fake_.AddRow({"1", "Muster"});
    fake_.AddQuery("from tvxcs.benutzer",
                   "INTERNALUSERNAME:VARCHAR2(30),INTERNALPASSWORD:VARCHAR2(30)");
    fake_.AddQuery("from tvxcs.unternehmen", "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30)");
    // This query and the two after it have a ROWID column, by which the edit path reads a row
    // again that its lookup found. The company above is only looked up and needs none.
    fake_.AddQuery("from tvxcs.EMailUnternehmen",
                   "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30),ROWID:ROWID");
    fake_.AddQuery("from tvxcs.firmen",
                   "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30),PARTNERNUMMER:VARCHAR2(30),"
                   "ROWID:ROWID");
    fake_.AddQuery("from tvxcs.optionen",
                   "MANDANT:NUMBER,USERNAME:VARCHAR2(30),OPTIONID:VARCHAR2(30),ROWID:ROWID");
  }

  // The journal from the operator's logon on.
  std::vector<std::string> OperatorSession() {
    // Only the calls that open a session, end it or settle its transaction are asked for. With
    // executes among them, the checks that count back from the end of the list would not hold.
    const std::vector<std::string> journal =
        fake_.Journal({"logon", "commit", "rollback", "logoff", "detach", "session dropped"});
    // Lines before this logon belong to sessions opened earlier. The run is given the user as
    // sysdba, while the journal is searched for the name in upper case.
    const auto logon = std::find_if(journal.begin(), journal.end(), [](const std::string& line) {
      return line.starts_with("logon SYSDBA/");
    });
    // The two iterators select the range constructor. Without a logon of the operator both are the
    // end, and the result is empty.
    return {logon, journal.end()};
  }

  db::testing::FakeClient fake_;
};

TEST_F(OciRunTest, a_run_commits_what_it_wrote) {
  const CliResult result = RunCli(OracleRun({}), kCredentials);
  ASSERT_EQ(result.status, kExitOk) << result.out << result.err;
  // The fake finds no row it was given, so both entries insert their company rows.
  const std::vector<std::string> committed = fake_.Committed();
  // Two entries with three inserts each (company, e-mail company and vendor) and four option rows
  // make 2 * 3 + 4 = 10 executed statements.
  EXPECT_EQ(std::count_if(committed.begin(), committed.end(),
                          [](const std::string& line) { return line.starts_with("execute "); }),
            10);
}

TEST_F(OciRunTest, a_preview_rolls_back_before_its_session_ends) {
  const std::filesystem::path report = dir_.Path() / "report.json";
  const CliResult result =
      RunCli(OracleRun({"--dry-run", "--report", report.string()}), kCredentials);
  ASSERT_EQ(result.status, kExitOk) << result.out << result.err;
  // The fake commits pending work when a session ends, so a preview that merely logged off would
  // leave its inserts here.
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  const std::vector<std::string> session = OperatorSession();
  // The positions below are counted back from an unsigned size, so a shorter list has to end the
  // test here.
  ASSERT_GE(session.size(), 3u);
  EXPECT_EQ(session[session.size() - 3], "rollback");
  EXPECT_EQ(session[session.size() - 2], "logoff");
  EXPECT_THAT(session, Not(Contains("commit")));
  std::ifstream in(report);
  // The empty braces stand for the end of the stream, so the whole file is read. A report that is
  // missing or empty makes parse throw, which fails the test.
  const auto json = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  // A preview executes the same ten inserts as a real run and reports them all, each marked as not
  // committed.
  EXPECT_EQ(json.at("changes").size(), 10u);
  for (const auto& change : json.at("changes")) EXPECT_EQ(change.at("committed"), false);
  EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty());
}

TEST_F(OciRunTest, a_preview_whose_rollback_fails_drops_the_session_and_exits_4) {
  // The key names the call and the user, so the failure is aimed at the operator's session.
  fake_.Fail("rollback:SYSDBA", 3113, "ORA-03113: end-of-file on communication channel");
  const CliResult result = RunCli(OracleRun({"--dry-run"}), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out;
  EXPECT_NE(result.err.find("ORA-03113"), std::string::npos) << result.err;
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  const std::vector<std::string> session = OperatorSession();
  // A logoff after the failed rollback would commit the pending inserts, so the connection has to
  // go without one.
  EXPECT_THAT(session, Not(Contains("logoff")));
  EXPECT_THAT(session, Contains("session dropped with the connection"));
  EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty());
}

TEST_F(OciRunTest, rows_whose_commit_failed_are_reported_as_not_committed) {
  // This error says that the database has rolled the transaction back, so the outcome is known and
  // the report can state false for each row.
  fake_.Fail("commit:SYSDBA", 2091, "ORA-02091: transaction rolled back");
  const std::filesystem::path report = dir_.Path() / "report.json";
  const CliResult result = RunCli(OracleRun({"--report", report.string()}), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out << result.err;
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  std::ifstream in(report);
  const auto json = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(json.at("outcome"), "stopped by an error");
  EXPECT_EQ(json.at("exitStatus"), kExitEscaped);
  EXPECT_EQ(json.at("changes").size(), 10u);
  for (const auto& change : json.at("changes")) EXPECT_EQ(change.at("committed"), false);
}

TEST_F(OciRunTest, a_commit_whose_connection_is_lost_leaves_the_rows_unknown) {
  // Here the connection breaks during the commit, and the client cannot tell whether the server
  // finished it. The rows are therefore reported as "unknown", neither true nor false.
  fake_.Fail("commit:SYSDBA", 3113, "ORA-03113: end-of-file on communication channel");
  const std::filesystem::path report = dir_.Path() / "report.json";
  const CliResult result = RunCli(OracleRun({"--report", report.string()}), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out << result.err;
  std::ifstream in(report);
  const auto json = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(json.at("changes").size(), 10u);
  for (const auto& change : json.at("changes")) {
    EXPECT_EQ(change.at("committed"), "unknown");
    EXPECT_EQ(change.at("reason"),
              "the commit's outcome is unknown: ORA-03113: end-of-file on communication channel");
  }
}

// The errors of an entry's own values, and the site's rules about them, fail one insert; the
// database's and the connection's conditions stop the run.
TEST_F(OciRunTest, an_insert_refused_for_its_values_is_logged_and_other_errors_stop_the_run) {
  struct Case {
    int code;
    const char* message;
    bool runGoesOn;
  };
  // Oracle leaves the codes 20000 to 20999 to the site's own errors. Both ends of that range let
  // the run go on, and 21000, the first code past it, stops the run.
  const Case cases[] = {
      {20000, "ORA-20000: Lieferant gesperrt", true},
      {20999, "ORA-20999: Lieferant abgelehnt", true},
      {2290, "ORA-02290: check constraint (TVXCS.CK_FIRMEN) violated", true},
      {1722, "ORA-01722: invalid number", true},
      {1830, "ORA-01830: date format picture ends before converting entire input string", true},
      {1861, "ORA-01861: literal does not match format string", true},
      {21000, "ORA-21000: error number argument to raise_application_error is out of range", false},
      {1653, "ORA-01653: unable to extend table TVXCS.FIRMEN by 128 in tablespace USERS", false},
      {3113, "ORA-03113: end-of-file on communication channel", false},
      {54, "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Script();
    // The failure is tied to the text of the vendor's insert, so the lookups and the other inserts
    // still succeed.
    fake_.Fail("execute:insert into tvxcs.firmen", c.code, c.message);
    const CliResult result = RunCli(OracleRun({}), kCredentials);
    const std::string line = std::string("** Exception: (InsertFirmaQuery): ") + c.message;
    if (c.runGoesOn) {
      EXPECT_EQ(result.status, kExitRunWithErrors) << result.out << result.err;
      EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << result.out;
      EXPECT_NE(result.out.find("Onboarding abgeschlossen."), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.status, kExitEscaped) << result.out << result.err;
      // An error that stops the run goes to the error output only and must not also be logged as
      // the failure of a single insert.
      EXPECT_EQ(result.out.find("** Exception: (InsertFirmaQuery)"), std::string::npos)
          << result.out;
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
  }
}

}  // namespace
}  // namespace zarno::cli::testing
