// The Oracle driver against the scripted fake client library (fake_clntsh.cpp). The fake stands
// in for the Oracle client, which is not installed on build machines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciDriver.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/TestSupport.h"

namespace tvx::db {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kFakeHome = TVX_FAKE_ORACLE_HOME;
const std::string kFakeClient = kFakeHome + "/lib/libclntsh.so";

// The script functions the fake exports.
class FakeClient {
 public:
  FakeClient() : library_(platform::DynamicLibrary::Open(kFakeClient)) {
    Resolve("fake_oci_reset", reset_);
    Resolve("fake_oci_add_query", addQuery_);
    Resolve("fake_oci_add_row", addRow_);
    Resolve("fake_oci_fail", fail_);
    Resolve("fake_oci_set_rows_affected", setRowsAffected_);
    Resolve("fake_oci_journal", journal_);
    Resolve("fake_oci_live_handles", liveHandles_);
  }
  void Reset() { reset_(); }
  void AddQuery(const std::string& fragment, const std::string& columns) {
    addQuery_(fragment.c_str(), columns.c_str());
  }
  void AddRow(const std::vector<std::optional<std::string>>& values) {
    std::vector<const char*> pointers;
    for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
    addRow_(static_cast<int>(pointers.size()), pointers.data());
  }
  void Fail(const std::string& where, int code, const std::string& message) {
    fail_(where.c_str(), code, message.c_str());
  }
  void SetRowsAffected(const std::string& fragment, int rows) {
    setRowsAffected_(fragment.c_str(), rows);
  }
  std::vector<std::string> Journal() const {
    std::vector<std::string> lines;
    std::istringstream text(journal_());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // The journal lines that begin with one of `prefixes`.
  std::vector<std::string> Journal(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> lines;
    for (const std::string& line : Journal()) {
      for (const std::string& prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) {
          lines.push_back(line);
          break;
        }
      }
    }
    return lines;
  }
  int LiveHandles() const { return liveHandles_(); }

 private:
  template <typename Fn>
  void Resolve(const char* name, Fn& slot) {
    void* symbol = library_.FindSymbol(name);
    if (symbol == nullptr) throw std::runtime_error(name);
    slot = reinterpret_cast<Fn>(symbol);
  }

  platform::DynamicLibrary library_;
  void (*reset_)() = nullptr;
  void (*addQuery_)(const char*, const char*) = nullptr;
  void (*addRow_)(int, const char* const*) = nullptr;
  void (*fail_)(const char*, int, const char*) = nullptr;
  void (*setRowsAffected_)(const char*, int) = nullptr;
  const char* (*journal_)() = nullptr;
  int (*liveHandles_)() = nullptr;
};

class OciDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process-wide client is looked for in the Oracle home.
    setenv("ORACLE_HOME", kFakeHome.c_str(), 1);
  }

  void SetUp() override { fake_.Reset(); }
  void TearDown() override { EXPECT_THAT(fake_.Journal({"misuse"}), IsEmpty()); }

  std::unique_ptr<DriverConnection> LogOn() { return driver_.LogOn("scott", "tiger", "XE"); }

  FakeClient fake_;
  OciDriver driver_;
};

// Runs `action`, which must fail with an Oracle error of `code` (and `message`, when given).
template <typename Action>
void ExpectOracleError(Action&& action, int code, const std::string& message = {}) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), code);
    if (!message.empty()) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Runs `action`, which must fail with a general database error (not an Oracle error), and gives
// its message.
template <typename Action>
std::string GeneralErrorOf(Action&& action) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const EOracleError& error) {
    ADD_FAILURE() << "EOracleError: " << error.what();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return {};
}

BindVariable Variable(std::string name, VariableType type, Value value) {
  return BindVariable{std::move(name), type, std::move(value)};
}

std::vector<Value> Row(const DriverCursor& cursor, std::size_t columns) {
  std::vector<Value> row;
  for (std::size_t i = 0; i < columns; ++i) row.push_back(cursor.Column(i));
  return row;
}

TEST(OciLibraryCandidates, oracle_home_first_then_default_search) {
  struct Case {
    std::optional<std::string> home;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, {"libclntsh.so"}},
      {"", {"libclntsh.so"}},
      {"/opt/oracle/instantclient", {"/opt/oracle/instantclient/lib/libclntsh.so", "libclntsh.so"}},
      {"/opt/oracle/home/", {"/opt/oracle/home/lib/libclntsh.so", "libclntsh.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    test::ScopedEnvironment home("ORACLE_HOME", c.home);
    EXPECT_EQ(OciLibraryCandidates(), c.expected);
  }
}

TEST(OciDriverLoading, missing_client_or_function_is_an_initialization_error) {
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::string expectedStart;
  };
  const Case cases[] = {
      {"no client library",
       {"/nonexistent/oracle/lib/libclntsh.so"},
       "Initialization error: the Oracle client library libclntsh.so cannot be loaded ("
       "/nonexistent/oracle/lib/libclntsh.so: "},
      {"client without OCITransRollback",
       {"/nonexistent/oracle/lib/libclntsh.so", TVX_INCOMPLETE_CLIENT},
       std::string("Initialization error: function OCITransRollback not found in the Oracle "
                   "client library ") +
           TVX_INCOMPLETE_CLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OciDriver driver(c.candidates);
    EXPECT_THAT(GeneralErrorOf([&] { driver.LogOn("scott", "tiger", "XE"); }),
                StartsWith(c.expectedStart));
  }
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

TEST_F(OciDriverTest, a_column_that_cannot_be_text_is_refused_at_prepare) {
  fake_.AddQuery("from notes", "BODY:CLOB");
  auto connection = LogOn();
  EXPECT_EQ(GeneralErrorOf([&] { connection->Prepare("select body from notes"); }),
            "Column BODY has the Oracle type 112, which cannot be read as text");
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
  connection->Savepoint("TVX_POST");
  connection->RollbackToSavepoint("TVX_POST");
  connection->Commit();
  connection->Rollback();
  EXPECT_THAT(fake_.Journal({"execute SAVEPOINT", "execute ROLLBACK", "commit", "rollback"}),
              ElementsAre("execute SAVEPOINT TVX_POST", "execute ROLLBACK TO SAVEPOINT TVX_POST",
                          "commit", "rollback"));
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

TEST_F(OciDriverTest, log_off_commits_then_ends_the_session) {
  auto connection = LogOn();
  auto cursor = connection->Prepare("update t set a = 1");
  cursor->Execute();
  connection->LogOff();
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach"}),
              ElementsAre("commit", "logoff", "detach"));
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

TEST_F(OciDriverTest, a_connection_dropped_without_log_off_rolls_back) {
  fake_.AddQuery("from dual", "X:VARCHAR2(1)");
  auto connection = LogOn();
  auto cursor = connection->Prepare("select 'x' from dual");
  connection.reset();
  EXPECT_THAT(fake_.Journal({"commit", "rollback", "logoff", "detach"}),
              ElementsAre("rollback", "logoff", "detach"));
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

}  // namespace
}  // namespace tvx::db
