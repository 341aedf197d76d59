#include <string>
#include <vector>

#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

using AccessLayerTest = EmbeddedDatabaseTest;

// What an EDatabaseError says, and whether it came as EOracleError (with its number).
struct CaughtError {
  std::string message;
  bool oracle = false;
  int code = 0;
};

template <typename Action>
CaughtError Catch(Action action) {
  try {
    action();
  } catch (const EOracleError& error) {
    return {error.what(), true, error.ErrorCode()};
  } catch (const EDatabaseError& error) {
    return {error.what(), false, 0};
  }
  ADD_FAILURE() << "no database error";
  return {};
}

TEST_F(AccessLayerTest, variables_are_found_without_regard_to_case_or_colon) {
  auto session = Connect();
  OracleDataSet query(*session, "select * from tvxcs.benutzer where mandant = :mandant");
  query.DeclareVariable(":MANDANT", VariableType::Integer);
  query.DeclareVariable("BenutzerID", VariableType::String);
  query.DeclareVariable(":Wert", VariableType::Float);

  struct Case {
    const char* name;
    const char* declared;
  };
  for (const Case& c :
       {Case{"mandant", "MANDANT"}, Case{":MANDANT", "MANDANT"}, Case{":Mandant", "MANDANT"},
        Case{"BENUTZERID", "BENUTZERID"}, Case{":benutzerid", "BENUTZERID"}}) {
    SCOPED_TRACE(c.name);
    query.ClearVariables();
    query.SetVariable(c.name, "12");
    EXPECT_FALSE(std::holds_alternative<std::monostate>(query.GetVariable(c.declared)));
  }

  query.SetVariable("mandant", "12");
  EXPECT_EQ(query.GetVariable("MANDANT"), Value(std::int64_t{12}));  // converted to Integer
  query.SetVariable("wert", 7);
  EXPECT_EQ(query.GetVariable("WERT"), Value(7.0));
  query.SetVariable("benutzerid", 42);
  EXPECT_EQ(query.GetVariable("BENUTZERID"), Value(std::string("42")));
  query.SetVariable("benutzerid", "");
  EXPECT_EQ(query.GetVariable("BENUTZERID"), Value()) << "an empty text binds NULL";
  query.SetVariable("mandant", "");
  EXPECT_EQ(query.GetVariable("MANDANT"), Value());

  query.SetVariable("mandant", 3);
  query.ClearVariables();
  for (const BindVariable& variable : query.Variables()) EXPECT_EQ(variable.value, Value());
}

TEST_F(AccessLayerTest, an_undeclared_variable_names_itself_upper_case_with_colon) {
  auto session = Connect();
  OracleQuery query(*session, "insert into tvxcs.mandanten (mandant) values (:mandant)");
  query.DeclareVariable(":MANDANT", VariableType::Integer);
  for (const char* name : {"partnernummer", ":partnernummer", ":PartnerNummer"}) {
    SCOPED_TRACE(name);
    const CaughtError error = Catch([&] { query.SetVariable(name, "x"); });
    EXPECT_EQ(error.message, "Variable :PARTNERNUMMER not declared");
    EXPECT_FALSE(error.oracle);
  }
  EXPECT_EQ(Catch([&] { query.SetVariable("jürgen", 1); }).message,
            "Variable :JÜRGEN not declared");
  EXPECT_EQ(Catch([&] { query.SetVariable("mandant", "zwölf"); }).message,
            "Variable :MANDANT: the value is not an integer");
}

TEST_F(AccessLayerTest, empty_text_is_stored_and_compared_as_null) {
  auto session = Connect();
  OracleQuery insert(*session,
                     "insert into tvxcs.mandanten (mandant, bezeichnung) values (:m, :name)");
  insert.DeclareVariable(":M", VariableType::Integer);
  insert.DeclareVariable(":NAME", VariableType::String);
  insert.SetVariable("m", 5);
  insert.SetVariable("name", "");
  insert.Execute();
  EXPECT_EQ(Scalar(*session, "select count(*) from tvxcs.mandanten where bezeichnung is null"),
            "1");
}

TEST_F(AccessLayerTest, open_lists_rows_in_order_and_eof_tells_the_end) {
  auto session = Connect();
  for (const char* row :
       {"(2, 'Zwei', 'J')", "(0, 'Null', NULL)", "(1, 'Eins', NULL)", "(-3, 'Minus', NULL)"}) {
    Run(*session, std::string("insert into tvxcs.mandanten values ") + row);
  }
  OracleDataSet query(*session,
                      "select * from tvxcs.mandanten\nwhere\n  mandant > 0\norder by Mandant");
  query.Open();
  std::vector<std::string> seen;
  for (; !query.Eof(); query.Next()) {
    seen.push_back(query.FieldByName("Mandant").AsString() + "-" +
                   query.FieldByName("BEZEICHNUNG").AsString() + "-" +
                   query.FieldByName("loginok").AsString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1-Eins-", "2-Zwei-J"}));
  EXPECT_TRUE(query.FieldByName("MANDANT").IsNull()) << "no current row after the last";
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(Catch([&] { query.FieldByName("NOSUCH"); }).message, "Field 'NOSUCH' not found");

  OracleDataSet none(*session, "select * from tvxcs.mandanten where mandant = 99");
  none.Open();
  EXPECT_TRUE(none.Eof()) << "right after Open: nothing matched";
  none.Close();
  EXPECT_FALSE(none.Active());
}

TEST_F(AccessLayerTest, a_session_that_is_not_logged_on_fails_with_a_general_error) {
  OracleSession never(*directory_);
  auto loggedOff = Connect();
  loggedOff->LogOff();
  EXPECT_FALSE(loggedOff->Connected());
  for (OracleSession* session : {&never, loggedOff.get()}) {
    OracleDataSet dataSet(*session, "select * from tvxcs.mandanten");
    OracleQuery query(*session, "insert into tvxcs.mandanten (mandant) values (1)");
    for (const CaughtError& error :
         {Catch([&] { dataSet.Open(); }), Catch([&] { query.Execute(); })}) {
      EXPECT_EQ(error.message, "Not logged on");
      EXPECT_FALSE(error.oracle);
    }
  }
}

TEST_F(AccessLayerTest, logon_failures_carry_the_oracle_numbers) {
  struct Case {
    const char* user;
    const char* password;
    const char* database;
    int code;
    const char* message;
  };
  const char* invalid = "ORA-01017: invalid username/password; logon denied";
  const char* unresolved = "ORA-12154: TNS:could not resolve the connect identifier specified";
  for (const Case& c :
       {Case{"SCOTT", "wrong", "XE", 1017, invalid}, Case{"SCOTT", "TIGER", "XE", 1017, invalid},
        Case{"nobody", "tiger", "XE", 1017, invalid}, Case{"", "", "XE", 1017, invalid},
        Case{"SCOTT", "tiger", "missing", 12154, unresolved},
        Case{"SCOTT", "tiger", "ORCL", 12541, "ORA-12541: TNS:no listener"}}) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password + "@" + c.database);
    OracleSession session(*directory_);
    session.LogonUsername = c.user;
    session.LogonPassword = c.password;
    session.LogonDatabase = c.database;
    const CaughtError error = Catch([&] { session.LogOn(); });
    EXPECT_TRUE(error.oracle);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_FALSE(session.Connected());
  }
  EXPECT_EQ(oracle_.databases, std::vector<std::string>{"ORCL"}) << "only unmapped aliases";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db")) << "a logon never creates a file";
}

TEST_F(AccessLayerTest, logon_matches_user_and_alias_without_regard_to_case) {
  auto session = Connect("Scott", "tiger");
  EXPECT_TRUE(session->Connected());
  session->LogonDatabase = "xe";
  session->LogonUsername = "TVXINTERNAL";
  session->LogonPassword = "internal-secret";
  session->LogOn();
  EXPECT_TRUE(session->Connected());
}

TEST_F(AccessLayerTest, statements_are_prepared_once_per_logon) {
  auto session = Connect();
  OracleDataSet query(*session, "select * from tvxcs.mandanten where mandant = :m");
  query.DeclareVariable(":M", VariableType::Integer);
  OracleQuery insert(*session, "insert into tvxcs.mandanten (mandant) values (:m)");
  insert.DeclareVariable(":M", VariableType::Integer);

  const std::size_t before = driver_.PrepareCount();
  for (int m = 1; m <= 3; ++m) {
    insert.ClearVariables();
    insert.SetVariable("m", m);
    insert.Execute();
    query.ClearVariables();
    query.SetVariable("m", m);
    query.Open();
    EXPECT_FALSE(query.Eof());
    query.Close();
  }
  EXPECT_EQ(driver_.PrepareCount(), before + 2) << "bind and run again without preparing";

  session->LogOn();  // a new logon: prepared afresh on first use
  query.SetVariable("m", 2);
  query.Open();
  EXPECT_FALSE(query.Eof()) << "the first logon's inserts were committed by its log off";
  query.Open();
  EXPECT_EQ(driver_.PrepareCount(), before + 3);
}

TEST_F(AccessLayerTest, the_busy_indicator_brackets_every_database_call) {
  OracleSession session(*directory_);
  int depth = 0;
  int calls = 0;
  session.SetBusyIndicator([&] { ++depth, ++calls; }, [&] { --depth; });
  session.LogonUsername = "SCOTT";
  session.LogonPassword = "wrong";
  session.LogonDatabase = "XE";
  EXPECT_THROW(session.LogOn(), EOracleError);
  EXPECT_EQ(depth, 0) << "ended also on error";
  EXPECT_GE(calls, 1);
  session.LogonPassword = "tiger";
  session.LogOn();
  calls = 0;
  OracleDataSet query(session, "select * from tvxcs.mandanten");
  query.Open();
  session.LogOff();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(depth, 0);
}

TEST_F(AccessLayerTest, execute_never_commits_and_others_read_what_is_committed) {
  auto writer = Connect();
  auto reader = Connect();
  const std::string count = "select count(*) from tvxcs.mandanten";
  EXPECT_EQ(Scalar(*reader, count), "0");
  Run(*writer, "insert into tvxcs.mandanten (mandant) values (1)");
  EXPECT_EQ(Scalar(*writer, count), "1") << "a session sees its own pending work";
  EXPECT_EQ(Scalar(*reader, count), "0") << "not committed";
  writer->LogOff();  // ends normally: commits
  EXPECT_EQ(Scalar(*reader, count), "1") << "the next read sees the commit";
}

TEST_F(AccessLayerTest, logon_of_a_connected_session_logs_off_first_which_commits) {
  auto writer = Connect();
  Run(*writer, "insert into tvxcs.mandanten (mandant) values (1)");
  writer->LogOn();
  auto reader = Connect();
  EXPECT_EQ(Scalar(*reader, "select count(*) from tvxcs.mandanten"), "1");
}

TEST_F(AccessLayerTest, the_driver_directory_routes_embedded_aliases_to_their_file) {
  config::Settings settings;
  settings.Databases = {{"Demo", "sqlite:/data/demo.db"}};
  SettingsDriverDirectory directory(settings, driver_, oracle_);
  DriverRoute embedded = directory.Route("DEMO");
  EXPECT_EQ(&embedded.driver, &driver_);
  EXPECT_EQ(embedded.database, "/data/demo.db");
  DriverRoute oracle = directory.Route("PROD");
  EXPECT_EQ(&oracle.driver, &oracle_);
  EXPECT_EQ(oracle.database, "PROD");
  directory.UseSettings(config::Settings{});
  EXPECT_EQ(&directory.Route("DEMO").driver, &oracle_);
}

}  // namespace
}  // namespace zarno::db::testing
