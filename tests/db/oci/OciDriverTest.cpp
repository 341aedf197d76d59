// The Oracle driver against the scripted fake client library (FakeClntsh.cpp). The fake stands
// in for the Oracle client, which is not installed on build machines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciApi.h"
#include "db/drivers/oci/OciDriver.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "tests/db/oci/FakeClient.h"

namespace zarno::db::oci {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using namespace zarno::db::testing;

class OciDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process-wide client is looked for in the Oracle home.
    platform::SetEnvironmentValue("ORACLE_HOME", kFakeHome);
  }

  void SetUp() override { fake_.Reset(); }
  void TearDown() override { EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty()); }

  std::unique_ptr<DriverConnection> LogOn() { return driver_.LogOn("scott", "tiger", "XE"); }

  FakeClient fake_;
  OciDriver driver_;
};

std::vector<Value> Row(const DriverCursor& cursor, std::size_t columns) {
  std::vector<Value> row;
  for (std::size_t i = 0; i < columns; ++i) row.push_back(cursor.Column(i));
  return row;
}

TEST(OciDriverLoading, missing_client_or_function_is_an_initialization_error) {
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::string expectedStart;
    std::string expectedEnd;
  };
  const std::string missing = "/nonexistent/oracle/" + kHomeLibraryFolder + "/" + kClientFileName;
  const Case cases[] = {
      {"no client library",
       {missing},
       "Initialization error: the Oracle client library " + kClientFileName +
           " cannot be loaded (" + missing + ": ",
       ")"},
      {"client without OCITransRollback",
       {missing, ZARNO_INCOMPLETE_CLIENT},
       std::string("Initialization error: function OCITransRollback not found in the Oracle "
                   "client library ") +
           ZARNO_INCOMPLETE_CLIENT,
       ZARNO_INCOMPLETE_CLIENT},
      {"client 11.2, without the calls of 12.1",
       {ZARNO_OLD_CLIENT},
       std::string("Initialization error: function OCIBindByName2 not found in the Oracle "
                   "client library ") +
           ZARNO_OLD_CLIENT,
       ": the driver needs Oracle client 12.1 or later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OciDriver driver(c.candidates);
    const std::string message = GeneralErrorOf([&] { driver.LogOn("scott", "tiger", "XE"); });
    EXPECT_THAT(message, StartsWith(c.expectedStart));
    EXPECT_THAT(message, ::testing::EndsWith(c.expectedEnd));
  }
}

// A client without the optional OCIBreak loads; an interrupted session then cannot stop a
// running call, but refuses the next ones and rolls back at log off.
TEST(OciDriverLoading, a_client_without_OCIBreak_loads_and_an_interrupt_still_refuses_work) {
  FakeClient fake(ZARNO_NO_BREAK_CLIENT);
  fake.Reset();
  ASSERT_EQ(fake.Library().FindSymbol("OCIBreak"), nullptr);
  OciDriver driver({ZARNO_NO_BREAK_CLIENT});
  auto connection = driver.LogOn("scott", "tiger", "XE");
  auto write = connection->Prepare("insert into tvxcs.optionen (Mandant) values (1)");
  write->Execute();
  connection->Interrupt();
  ExpectOracleError([&] { write->Execute(); }, kCancelledErrorCode, kCancelledErrorText);
  ExpectOracleError([&] { connection->Commit(); }, kCancelledErrorCode);
  connection->LogOff();
  EXPECT_THAT(fake.Committed(), IsEmpty());
  EXPECT_THAT(fake.Journal({"misuse"}), IsEmpty());
}

// The process is asked to end while a statement does not: another thread breaks it (OCIBreak is
// not safe in a signal handler), and what the session had pending is rolled back.
TEST_F(OciDriverTest, an_interrupt_breaks_the_running_statement_and_nothing_is_committed) {
  fake_.Fail("block:insert into tvxcs.firmen", 0, "");
  auto connection = LogOn();
  auto pending = connection->Prepare("insert into tvxcs.optionen (Mandant) values (1)");
  pending->Execute();
  auto endless = connection->Prepare("insert into tvxcs.firmen (Mandant) values (1)");
  std::thread watcher([&] {
    for (int i = 0; i < 2000 && fake_.Blocked() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    connection->Interrupt();
  });
  ExpectOracleError([&] { endless->Execute(); }, kCancelledErrorCode, kCancelledErrorText);
  watcher.join();
  EXPECT_THAT(fake_.Journal({"broken"}), ElementsAre("broken"));
  ExpectOracleError([&] { pending->Execute(); }, kCancelledErrorCode);
  ExpectOracleError([&] { connection->Commit(); }, kCancelledErrorCode);
  connection->LogOff();
  EXPECT_THAT(fake_.Committed(), IsEmpty());
}

TEST_F(OciDriverTest, logon_uses_utf8_environment_and_sets_the_date_format) {
  auto connection = LogOn();
  EXPECT_THAT(fake_.Journal(),
              ElementsAre("env mode=1 charset=873 ncharset=873", "attach XE",
                          "logon scott/tiger credentials=1",
                          "prepare ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
                          "NLS_NUMERIC_CHARACTERS = '.,'",
                          "execute ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
                          "NLS_NUMERIC_CHARACTERS = '.,'"));
}

TEST_F(OciDriverTest, logon_failures_are_oracle_errors_and_free_every_handle) {
  struct Case {
    std::string step;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"attach", 12154, "ORA-12154: TNS:could not resolve the connect identifier specified"},
      {"logon", 1017, "ORA-01017: invalid username/password; logon denied"},
      {"execute:ALTER SESSION", 2248, "ORA-02248: invalid option for ALTER SESSION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fake_.Reset();
    fake_.Fail(c.step, c.code, c.message);
    ExpectOracleError([&] { LogOn(); }, c.code, c.message);
    EXPECT_EQ(fake_.LiveHandles(), 0);
    EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty());
  }
}

TEST_F(OciDriverTest, an_environment_created_with_info_is_used_and_its_info_never_read) {
  fake_.Fail("env:info", 1804, "ORA-01804: info that names a secret: tiger");
  auto connection = LogOn();
  connection->LogOff();
  EXPECT_THAT(fake_.Journal({"logon", "error read"}),
              ElementsAre("logon scott/tiger credentials=1"));
}

TEST_F(OciDriverTest, a_failed_environment_is_an_error_with_or_without_a_handle) {
  fake_.Fail("env", 1804, "ORA-01804: failure to initialize timezone information");
  ExpectOracleError([&] { LogOn(); }, 1804,
                    "ORA-01804: failure to initialize timezone information");
  EXPECT_EQ(fake_.LiveHandles(), 0);
  fake_.Reset();
  fake_.Fail("env:nohandle", 0, "");
  EXPECT_EQ(GeneralErrorOf([&] { LogOn(); }),
            "Oracle client call failed while creating the environment (status -1)");
}

TEST_F(OciDriverTest, binds_reach_the_client_by_name_with_their_values) {
  auto connection = LogOn();
  auto cursor = connection->Prepare(
      "insert into tvxcs.optionen (Mandant,Username,OptionID,Wert,Anteil) values "
      "(:Mandant,:Username,:OptionID,:Wert,:Anteil)");
  cursor->Bind({Variable("MANDANT", VariableType::Integer, std::int64_t{7}),
                Variable("USERNAME", VariableType::String, std::string("Jürgen")),
                Variable("OPTIONID", VariableType::String, std::string("")),
                Variable("WERT", VariableType::String, std::monostate{}),
                Variable("ANTEIL", VariableType::Float, 2.5)});
  cursor->Execute();
  cursor->Bind({Variable("MANDANT", VariableType::Integer, std::monostate{}),
                Variable("USERNAME", VariableType::String, std::string("B")),
                Variable("OPTIONID", VariableType::String, std::string("X")),
                Variable("WERT", VariableType::String, std::string("1")),
                Variable("ANTEIL", VariableType::Float, std::monostate{})});
  cursor->Execute();
  EXPECT_EQ(cursor->RowsAffected(), 1);

  const std::string sql =
      "insert into tvxcs.optionen (Mandant,Username,OptionID,Wert,Anteil) values "
      "(:Mandant,:Username,:OptionID,:Wert,:Anteil)";
  EXPECT_THAT(fake_.Journal({"prepare insert", "execute insert"}),
              ElementsAre("prepare " + sql,
                          "execute " + sql +
                              " | :ANTEIL=float:2.5 | :MANDANT=int:7 | :OPTIONID=NULL"
                              " | :USERNAME=str:Jürgen | :WERT=NULL",
                          "execute " + sql +
                              " | :ANTEIL=NULL | :MANDANT=NULL | :OPTIONID=str:X"
                              " | :USERNAME=str:B | :WERT=str:1"));
}

TEST_F(OciDriverTest, rows_affected_counts_the_rows_a_statement_changed) {
  fake_.SetRowsAffected("update tvxcs.firmen", 0);
  fake_.SetRowsAffected("delete from tvxcs.optionen", 3);
  auto connection = LogOn();
  auto update = connection->Prepare("update tvxcs.firmen set KURZNAME = 'x' where ROWID = :R");
  update->Bind({Variable("R", VariableType::String, std::string("AAAB"))});
  update->Execute();
  EXPECT_EQ(update->RowsAffected(), 0);
  auto remove = connection->Prepare("delete from tvxcs.optionen where mandant = 1");
  remove->Execute();
  EXPECT_EQ(remove->RowsAffected(), 3);
}

TEST_F(OciDriverTest, no_data_from_executing_a_write_is_the_error_raised_inside_pl_sql) {
  const std::string message =
      "ORA-01403: no data found\nORA-06512: at \"TVXCS.FIRMEN_BIU\", line 7\n"
      "ORA-04088: error during execution of trigger 'TVXCS.FIRMEN_BIU'";
  fake_.Fail("execute:insert into tvxcs.firmen", 1403, message);
  auto connection = LogOn();
  auto cursor = connection->Prepare("insert into tvxcs.firmen (Mandant) values (:Mandant)");
  cursor->Bind({Variable("MANDANT", VariableType::Integer, std::int64_t{1})});
  ExpectOracleError([&] { cursor->Execute(); }, 1403, message);
  connection->LogOff();
  EXPECT_THAT(fake_.Committed(), IsEmpty());
}

TEST_F(OciDriverTest, a_failed_prepare_is_an_oracle_error_and_leaves_no_statement) {
  fake_.Fail("prepare:from tvxcs.nirgends", 942, "ORA-00942: table or view does not exist");
  auto connection = LogOn();
  const int handles = fake_.LiveHandles();
  ExpectOracleError([&] { connection->Prepare("select * from tvxcs.nirgends"); }, 942,
                    "ORA-00942: table or view does not exist");
  EXPECT_EQ(fake_.LiveHandles(), handles);
}

TEST_F(OciDriverTest, a_name_missing_from_the_statement_is_the_oracle_bind_error) {
  auto connection = LogOn();
  auto cursor = connection->Prepare("delete from t where a = :A");
  ExpectOracleError([&] { cursor->Bind({Variable("B", VariableType::Integer, std::int64_t{1})}); },
                    1036, "ORA-01036: illegal variable name/number");
}

TEST_F(OciDriverTest, fetches_text_numbers_dates_nulls_and_rowid_as_text) {
  fake_.AddQuery("from tvxcs.firmen",
                 "KURZNAME:VARCHAR2(60),MANDANT:NUMBER,QUOTE:NUMBER,ONECLICKONBOARDCREATED:DATE,"
                 "TELEFON:VARCHAR2(20),ROWID:ROWID");
  fake_.AddRow(
      {"Gerüstbau Müller", "7", "-.5", "2026-12-21 13:45:07", std::nullopt, "AAAR3sAAEAAAACXAAA"});
  fake_.AddRow({"Zweite", "12345", "1.0E+40", std::nullopt, "0711", "AAAR3sAAEAAAACXAAB"});
  auto connection = LogOn();
  auto cursor = connection->Prepare("select firmen.*, firmen.ROWID from tvxcs.firmen");
  EXPECT_THAT(cursor->ColumnNames(), ElementsAre("KURZNAME", "MANDANT", "QUOTE",
                                                 "ONECLICKONBOARDCREATED", "TELEFON", "ROWID"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    cursor->Execute();
    ASSERT_TRUE(cursor->Fetch());
    EXPECT_EQ(Row(*cursor, 6),
              (std::vector<Value>{std::string("Gerüstbau Müller"), std::int64_t{7}, -0.5,
                                  std::string("2026-12-21 13:45:07"), std::monostate{},
                                  std::string("AAAR3sAAEAAAACXAAA")}));
    if (round == 0) {
      ASSERT_TRUE(cursor->Fetch());
      EXPECT_EQ(Row(*cursor, 6), (std::vector<Value>{std::string("Zweite"), std::int64_t{12345},
                                                     1.0e40, std::monostate{}, std::string("0711"),
                                                     std::string("AAAR3sAAEAAAACXAAB")}));
      EXPECT_FALSE(cursor->Fetch());
      EXPECT_FALSE(cursor->Fetch());
    }
    cursor->Close();
  }
  EXPECT_THAT(fake_.Journal({"prepare select"}), ElementsAre(HasSubstr("firmen")));
}

TEST_F(OciDriverTest, a_query_without_rows_fetches_nothing) {
  fake_.AddQuery("from tvxcs.mandanten", "MANDANT:NUMBER,BEZEICHNUNG:VARCHAR2(80)");
  auto connection = LogOn();
  auto cursor = connection->Prepare("select * from tvxcs.mandanten where mandant > 0");
  cursor->Execute();
  EXPECT_FALSE(cursor->Fetch());
  EXPECT_THROW(cursor->Column(0), EDatabaseError);
}

TEST_F(OciDriverTest, columns_of_types_without_a_value_are_left_out_and_named) {
  // Every type the driver cannot represent, between two it reads.
  const std::vector<std::string> types = {"CLOB",     "NCLOB",  "BLOB", "BFILE", "LONG",
                                          "LONG RAW", "OBJECT", "REF",  "JSON",  "VECTOR"};
  for (const std::string& type : types) {
    SCOPED_TRACE(type);
    fake_.Reset();
    fake_.AddQuery("from tvxcs.notes", "ID:NUMBER,BODY:" + type + ",NAME:VARCHAR2(20),ROWID:ROWID");
    fake_.AddRow({"7", "(not read)", "Notiz", "AAAR3sAAEAAAACXAAA"});
    auto connection = LogOn();
    auto cursor = connection->Prepare("select notes.*, notes.ROWID from tvxcs.notes");
    EXPECT_THAT(cursor->ColumnNames(), ElementsAre("ID", "NAME", "ROWID"));
    EXPECT_THAT(cursor->OmittedColumns(), ElementsAre(OmittedColumn{"BODY", type}));
    cursor->Execute();
    ASSERT_TRUE(cursor->Fetch());
    EXPECT_EQ(Row(*cursor, 3), (std::vector<Value>{std::int64_t{7}, std::string("Notiz"),
                                                   std::string("AAAR3sAAEAAAACXAAA")}));
  }
}

TEST_F(OciDriverTest, statement_errors_carry_the_ora_number_and_text) {
  struct Case {
    int code;
    std::string message;
  };
  const Case cases[] = {
      {1400, "ORA-01400: cannot insert NULL into (\"TVXCS\".\"FIRMEN\".\"PARTNERNUMMER\")"},
      {12899,
       "ORA-12899: value too large for column \"TVXCS\".\"FIRMEN\".\"TELEFON\" (actual: 21, "
       "maximum: 20)"},
      {20001, "ORA-20001: Partner gesperrt\nORA-06512: at \"TVXCS.FIRMEN_BIU\", line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fake_.Reset();
    fake_.Fail("execute:insert into tvxcs.firmen", c.code, c.message);
    auto connection = LogOn();
    auto cursor = connection->Prepare("insert into tvxcs.firmen (Mandant) values (:Mandant)");
    cursor->Bind({Variable("MANDANT", VariableType::Integer, std::int64_t{1})});
    ExpectOracleError([&] { cursor->Execute(); }, c.code, c.message);
  }
}

TEST_F(OciDriverTest, commit_rollback_and_savepoints_reach_the_client) {
  auto connection = LogOn();
  connection->Savepoint("ZARNO_POST");
  connection->RollbackToSavepoint("ZARNO_POST");
  connection->Commit();
  connection->Rollback();
  EXPECT_THAT(fake_.Journal({"execute SAVEPOINT", "execute ROLLBACK", "commit", "rollback"}),
              ElementsAre("execute SAVEPOINT ZARNO_POST",
                          "execute ROLLBACK TO SAVEPOINT ZARNO_POST", "commit", "rollback"));
  for (const std::string name : {"", "A B", "X;DROP TABLE T", "1ST"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GeneralErrorOf([&] { connection->Savepoint(name); }),
              "Invalid savepoint name \"" + name + "\"");
  }
}

TEST_F(OciDriverTest, failed_commit_and_rollback_are_oracle_errors) {
  fake_.Fail("commit", 2091, "ORA-02091: transaction rolled back");
  fake_.Fail("rollback", 3113, "ORA-03113: end-of-file on communication channel");
  auto connection = LogOn();
  ExpectOracleError([&] { connection->Commit(); }, 2091);
  ExpectOracleError([&] { connection->Rollback(); }, 3113);
}

TEST_F(OciDriverTest, row_lock_selects_by_rowid_without_waiting) {
  fake_.AddQuery("FOR UPDATE NOWAIT", "KURZNAME:VARCHAR2(60),TELEFON:VARCHAR2(20)");
  fake_.AddRow({"A", "0711"});
  auto connection = LogOn();
  auto cursor = connection->PrepareRowLock("tvxcs.firmen", {"KURZNAME", "TELEFON"});
  cursor->Bind({Variable("ROWID_", VariableType::String, std::string("AAAR3sAAEAAAACXAAA"))});
  cursor->Execute();
  ASSERT_TRUE(cursor->Fetch());
  EXPECT_EQ(cursor->Column(1), Value(std::string("0711")));
  EXPECT_THAT(
      fake_.Journal({"execute SELECT"}),
      ElementsAre("execute SELECT KURZNAME,TELEFON FROM tvxcs.firmen WHERE ROWID = :ROWID_ FOR "
                  "UPDATE NOWAIT | :ROWID_=str:AAAR3sAAEAAAACXAAA"));

  EXPECT_THROW(connection->PrepareRowLock("tvxcs.firmen f, dual", {"KURZNAME"}), EDatabaseError);
  EXPECT_THROW(connection->PrepareRowLock("tvxcs.firmen", {"KURZNAME", "1/0"}), EDatabaseError);
  EXPECT_THROW(connection->PrepareRowLock("tvxcs.firmen", {}), EDatabaseError);
}

TEST_F(OciDriverTest, a_locked_row_is_oracle_error_54) {
  fake_.AddQuery("FOR UPDATE NOWAIT", "KURZNAME:VARCHAR2(60)");
  fake_.Fail("execute:FOR UPDATE NOWAIT", 54,
             "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
  auto connection = LogOn();
  auto cursor = connection->PrepareRowLock("tvxcs.optionen", {"KURZNAME"});
  cursor->Bind({Variable("ROWID_", VariableType::String, std::string("AAAB"))});
  ExpectOracleError([&] { cursor->Execute(); }, 54);
}

TEST_F(OciDriverTest, writes_become_permanent_by_commit_and_log_off_only) {
  auto connection = LogOn();
  const auto write = [&](const std::string& value) {
    connection->Prepare("update t set a = '" + value + "'")->Execute();
    return "execute update t set a = '" + value + "'";
  };
  write("rolled back");
  connection->Rollback();
  const std::string committed = write("committed");
  connection->Commit();
  const std::string beforeSavepoint = write("before the savepoint");
  connection->Savepoint("ZARNO_POST");
  write("after the savepoint");
  connection->RollbackToSavepoint("ZARNO_POST");
  const std::string pending = write("pending at log off");
  EXPECT_THAT(fake_.Committed(), ElementsAre(committed));
  connection->LogOff();
  EXPECT_THAT(fake_.Committed(), ElementsAre(committed, beforeSavepoint, pending));
}

TEST_F(OciDriverTest, log_off_commits_then_ends_the_session) {
  auto connection = LogOn();
  auto cursor = connection->Prepare("update t set a = 1");
  cursor->Execute();
  connection->LogOff();
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach"}),
              ElementsAre("commit", "logoff", "detach"));
  EXPECT_THAT(fake_.Committed(), ElementsAre("execute update t set a = 1"));
  EXPECT_EQ(GeneralErrorOf([&] { cursor->Execute(); }), "Not logged on");
  EXPECT_EQ(GeneralErrorOf([&] { connection->Prepare("select 1 from dual"); }), "Not logged on");
  cursor.reset();
  connection.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(OciDriverTest, log_off_with_a_failed_commit_raises_and_still_disconnects) {
  fake_.Fail("commit", 2091, "ORA-02091: transaction rolled back");
  auto connection = LogOn();
  ExpectOracleError([&] { connection->LogOff(); }, 2091, "ORA-02091: transaction rolled back");
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach"}),
              ElementsAre("commit", "logoff", "detach"));
  EXPECT_EQ(GeneralErrorOf([&] { connection->Prepare("select 1 from dual"); }), "Not logged on");
  connection.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(OciDriverTest, a_preview_commits_nothing_and_rolls_back_before_the_session_ends) {
  auto connection = LogOn();
  connection->SetCommitMode(CommitMode::Preview);
  connection->Prepare("update t set a = 1")->Execute();
  connection->Commit();
  connection->Savepoint("ZARNO_POST");
  connection->Prepare("update t set a = 2")->Execute();
  connection->LogOff();
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach", "session dropped"}),
              ElementsAre("rollback", "logoff", "detach"));
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  connection.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(OciDriverTest, a_confirmed_preview_commits_at_log_off) {
  auto connection = LogOn();
  connection->SetCommitMode(CommitMode::Preview);
  connection->Prepare("update t set a = 1")->Execute();
  connection->Commit();
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  connection->SetCommitMode(CommitMode::Normal);
  connection->LogOff();
  EXPECT_THAT(fake_.Committed(), ElementsAre("execute update t set a = 1"));
}

TEST_F(OciDriverTest, a_preview_whose_rollback_fails_is_dropped_without_ending_the_session) {
  for (const bool loggedOff : {true, false}) {
    SCOPED_TRACE(loggedOff ? "log off" : "connection dropped");
    fake_.Reset();
    fake_.Fail("rollback", 3113, "ORA-03113: end-of-file on communication channel");
    auto connection = LogOn();
    connection->SetCommitMode(CommitMode::Preview);
    connection->Prepare("update t set a = 1")->Execute();
    if (loggedOff) {
      ExpectOracleError([&] { connection->LogOff(); }, 3113);
      EXPECT_EQ(GeneralErrorOf([&] { connection->Prepare("select 1 from dual"); }),
                "Not logged on");
    }
    connection.reset();
    EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach", "session dropped"}),
                ElementsAre("rollback", "detach", "session dropped with the connection"));
    EXPECT_THAT(fake_.Committed(), IsEmpty());
    EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty());
    EXPECT_EQ(fake_.LiveHandles(), 0);
  }
}

TEST_F(OciDriverTest, a_connection_dropped_without_log_off_rolls_back) {
  fake_.AddQuery("from dual", "X:VARCHAR2(1)");
  auto connection = LogOn();
  connection->Prepare("update t set a = 1")->Execute();
  auto cursor = connection->Prepare("select 'x' from dual");
  connection.reset();
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach"}),
              ElementsAre("rollback", "logoff", "detach"));
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  EXPECT_EQ(GeneralErrorOf([&] { cursor->Execute(); }), "Not logged on");
  cursor.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(OciDriverTest, two_connections_share_the_process_client) {
  auto first = LogOn();
  OciDriver other;
  auto second = other.LogOn("tvxinternal", "secret", "PROD");
  EXPECT_THAT(fake_.Journal({"logon"}), ElementsAre("logon scott/tiger credentials=1",
                                                    "logon tvxinternal/secret credentials=1"));
  first->LogOff();
  second->LogOff();
  first.reset();
  second.reset();
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

// The fake answers as the real client where a driver could get it wrong, so that the tests above
// would catch such a driver. Driven here through the raw calls, as a driver makes them.
class RawFakeSession {
 public:
  explicit RawFakeSession(const oci::OciFunctions& api) : api_(api) {
    using namespace oci;
    EXPECT_EQ(api_.OCIEnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                                   nullptr, kAl32Utf8, kAl32Utf8),
              OCI_SUCCESS);
    error_ = Allocate<OCIError>(OCI_HTYPE_ERROR);
    server_ = Allocate<OCIServer>(OCI_HTYPE_SERVER);
    service_ = Allocate<OCISvcCtx>(OCI_HTYPE_SVCCTX);
    session_ = Allocate<OCISession>(OCI_HTYPE_SESSION);
    EXPECT_EQ(api_.OCIServerAttach(server_, error_, reinterpret_cast<const OraText*>("XE"), 2,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(api_.OCIAttrSet(service_, OCI_HTYPE_SVCCTX, server_, 0, OCI_ATTR_SERVER, error_),
              OCI_SUCCESS);
    EXPECT_EQ(api_.OCISessionBegin(service_, error_, session_, OCI_CRED_RDBMS, OCI_DEFAULT),
              OCI_SUCCESS);
  }
  ~RawFakeSession() {
    using namespace oci;
    api_.OCISessionEnd(service_, error_, session_, OCI_DEFAULT);
    api_.OCIServerDetach(server_, error_, OCI_DEFAULT);
    for (auto [handle, type] : {std::pair<void*, ub4>{session_, OCI_HTYPE_SESSION},
                                {service_, OCI_HTYPE_SVCCTX},
                                {server_, OCI_HTYPE_SERVER},
                                {error_, OCI_HTYPE_ERROR},
                                {env_, OCI_HTYPE_ENV}}) {
      api_.OCIHandleFree(handle, type);
    }
  }

  void UseSession() {
    EXPECT_EQ(api_.OCIAttrSet(service_, oci::OCI_HTYPE_SVCCTX, session_, 0, oci::OCI_ATTR_SESSION,
                              error_),
              oci::OCI_SUCCESS);
  }
  void EndSession() {
    EXPECT_EQ(api_.OCISessionEnd(service_, error_, session_, oci::OCI_DEFAULT), oci::OCI_SUCCESS);
  }

  // Prepares `sql` (kept by the caller), giving the status and the statement handed back.
  oci::sword Prepare(const std::string& sql, oci::OCIStmt*& statement) {
    statement = nullptr;
    return api_.OCIStmtPrepare2(
        service_, &statement, error_, reinterpret_cast<const oci::OraText*>(sql.c_str()),
        static_cast<oci::ub4>(sql.size()), nullptr, 0, oci::OCI_NTV_SYNTAX, oci::OCI_DEFAULT);
  }
  oci::sword Execute(oci::OCIStmt* statement, oci::ub4 iterations, oci::ub4 mode) {
    return api_.OCIStmtExecute(service_, statement, error_, iterations, 0, nullptr, nullptr, mode);
  }
  int ErrorCode() {
    oci::sb4 code = 0;
    oci::OraText text[512] = {};
    api_.OCIErrorGet(error_, 1, nullptr, &code, text, sizeof text, oci::OCI_HTYPE_ERROR);
    return code;
  }
  oci::OCIError* Error() const { return error_; }

 private:
  template <typename T>
  T* Allocate(oci::ub4 type) {
    void* handle = nullptr;
    EXPECT_EQ(api_.OCIHandleAlloc(env_, &handle, type, 0, nullptr), oci::OCI_SUCCESS);
    return static_cast<T*>(handle);
  }

  const oci::OciFunctions& api_;
  oci::OCIEnv* env_ = nullptr;
  oci::OCIError* error_ = nullptr;
  oci::OCIServer* server_ = nullptr;
  oci::OCISvcCtx* service_ = nullptr;
  oci::OCISession* session_ = nullptr;
};

TEST_F(OciDriverTest, the_fake_follows_the_real_client_where_a_driver_could_go_wrong) {
  using namespace oci;
  const std::shared_ptr<const OciClient> client = OciClient::Load({kFakeClient});
  const OciFunctions& api = client->Api();
  fake_.SetRowsAffected("where 1 = 0", 0);
  fake_.AddQuery("from tvxcs.firmen", "KURZNAME:VARCHAR2(60),ROWID:ROWID");
  const std::string noRow = "update tvxcs.firmen set kurzname = 'x' where 1 = 0";
  const std::string oneRow = "update tvxcs.firmen set kurzname = 'y'";
  const std::string query = "select kurzname, ROWID from tvxcs.firmen";
  RawFakeSession raw(api);
  OCIStmt* update = nullptr;
  ASSERT_EQ(raw.Prepare(noRow, update), OCI_SUCCESS);

  // A session that was begun but never set as the service context's session is not used.
  EXPECT_EQ(raw.Execute(update, 1, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(raw.ErrorCode(), 3114);
  raw.UseSession();

  // An update of no row succeeds with a row count of 0, without "no data".
  EXPECT_EQ(raw.Execute(update, 1, OCI_DEFAULT), OCI_SUCCESS);
  ub4 rows = 99;
  EXPECT_EQ(api.OCIAttrGet(update, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, raw.Error()),
            OCI_SUCCESS);
  EXPECT_EQ(rows, 0u);
  api.OCIStmtRelease(update, raw.Error(), nullptr, 0, OCI_DEFAULT);

  // The ROWID pseudo column describes as type 104.
  OCIStmt* select = nullptr;
  ASSERT_EQ(raw.Prepare(query, select), OCI_SUCCESS);
  EXPECT_EQ(raw.Execute(select, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  void* param = nullptr;
  ASSERT_EQ(api.OCIParamGet(select, OCI_HTYPE_STMT, raw.Error(), &param, 2), OCI_SUCCESS);
  ub2 type = 0;
  EXPECT_EQ(api.OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, raw.Error()),
            OCI_SUCCESS);
  EXPECT_EQ(type, SQLT_RDD);
  api.OCIDescriptorFree(param, OCI_DTYPE_PARAM);
  api.OCIStmtRelease(select, raw.Error(), nullptr, 0, OCI_DEFAULT);

  // A failed prepare hands back no handle of the client's.
  fake_.Fail("prepare:from nirgends", 942, "ORA-00942: table or view does not exist");
  const int handles = fake_.LiveHandles();
  OCIStmt* failed = nullptr;
  EXPECT_EQ(raw.Prepare("select * from nirgends", failed), OCI_ERROR);
  EXPECT_EQ(fake_.LiveHandles(), handles);

  // Ending a session commits what is pending.
  OCIStmt* write = nullptr;
  ASSERT_EQ(raw.Prepare(oneRow, write), OCI_SUCCESS);
  EXPECT_EQ(raw.Execute(write, 1, OCI_DEFAULT), OCI_SUCCESS);
  api.OCIStmtRelease(write, raw.Error(), nullptr, 0, OCI_DEFAULT);
  EXPECT_THAT(fake_.Committed(), IsEmpty());
  raw.EndSession();
  EXPECT_THAT(fake_.Committed(), ElementsAre("execute " + oneRow));
}

}  // namespace
}  // namespace zarno::db::oci
