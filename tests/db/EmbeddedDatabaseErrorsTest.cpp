#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "platform/FileAccess.h"
#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

using EmbeddedErrorsTest = EmbeddedDatabaseTest;

void RunOn(const std::string& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(raw);
}

TEST_F(EmbeddedErrorsTest, failing_statements_carry_oracle_numbers_and_texts) {
  struct Case {
    const char* name;
    const char* sql;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"NULL into a required column",
       "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, NULL, 'A')", 1400,
       "ORA-01400: cannot insert NULL into (\"TVXCS\".\"OPTIONEN\".\"USERNAME\")"},
      {"text longer than its column",
       "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, "
       "'0123456789012345678901234567890', 'A')",
       12899,
       "ORA-12899: value too large for column \"TVXCS\".\"OPTIONEN\".\"USERNAME\" (maximum: 30)"},
      {"unique key twice",
       "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, 'U', 'DUP')", 1,
       "ORA-00001: unique constraint (TVXCS.PK_OPTIONEN) violated"},
      {"no such table", "select * from tvxcs.nothere", 942,
       "ORA-00942: table or view does not exist"},
      {"no such column in a select", "select nothere from tvxcs.optionen", 904,
       "ORA-00904: \"NOTHERE\": invalid identifier"},
      {"no such column in an insert", "insert into tvxcs.optionen (MANDANT, Nothere) values (1, 2)",
       904, "ORA-00904: \"NOTHERE\": invalid identifier"},
      {"not SQL", "selec * frm x", 900, "ORA-00900: invalid SQL statement"},
      {"a trigger's RAISE without an Oracle number",
       "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, 'U', 'REFUSED')", 20000,
       "ORA-20000: Option REFUSED gesperrt"},
      {"a trigger's RAISE with an Oracle number",
       "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, 'U', 'NUMBER')", 1722,
       "ORA-01722: invalid number"},
  };
  RunOn(file_,
        "CREATE TRIGGER refuse BEFORE INSERT ON optionen WHEN NEW.OPTIONID = 'REFUSED' "
        "BEGIN SELECT RAISE(ABORT, 'Option REFUSED gesperrt'); END");
  RunOn(file_,
        "CREATE TRIGGER convert BEFORE INSERT ON optionen WHEN NEW.OPTIONID = 'NUMBER' "
        "BEGIN SELECT RAISE(FAIL, 'ORA-01722: invalid number'); END");
  auto session = Connect();
  Run(*session, "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, 'U', 'DUP')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      OracleQuery query(*session, c.sql);
      query.Execute();
      ADD_FAILURE() << "no error";
    } catch (const EOracleError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(Scalar(*session, "select count(*) from tvxcs.optionen"), "1")
      << "a failed statement leaves earlier work of the transaction";
}

// The driver knows when SQLite ended the transaction it began: a trigger's RAISE(ROLLBACK) ends
// it, a RAISE(ABORT) fails one statement only.
TEST_F(EmbeddedErrorsTest, the_driver_tells_whether_its_transaction_is_still_open) {
  RunOn(file_,
        "CREATE TRIGGER refuse BEFORE INSERT ON optionen WHEN NEW.OPTIONID LIKE 'ROLLBACK%' "
        "BEGIN SELECT RAISE(ROLLBACK, 'alles zurueck'); END; "
        "CREATE TRIGGER abort BEFORE INSERT ON optionen WHEN NEW.OPTIONID = 'ABORT' "
        "BEGIN SELECT RAISE(ABORT, 'nur diese Zeile'); END");
  const auto insert = [](DriverConnection& connection, const std::string& option) {
    connection
        .Prepare("insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, 'U', '" +
                 option + "')")
        ->Execute();
  };
  {
    auto connection = driver_.LogOn("scott", "tiger", file_);
    EXPECT_EQ(connection->Transaction(), TransactionState::Open);
    insert(*connection, "FIRST");
    EXPECT_THROW(insert(*connection, "ABORT"), EOracleError);
    EXPECT_EQ(connection->Transaction(), TransactionState::Open);
    EXPECT_THROW(insert(*connection, "ROLLBACK"), EOracleError);
    EXPECT_EQ(connection->Transaction(), TransactionState::RolledBack);
    connection->LogOff();
    EXPECT_EQ(connection->Transaction(), TransactionState::RolledBack);
  }
  {
    auto connection = driver_.LogOn("scott", "tiger", file_);
    insert(*connection, "SECOND");
    connection->LogOff();
    EXPECT_EQ(connection->Transaction(), TransactionState::Committed);
  }
  auto session = Connect();
  EXPECT_EQ(Scalar(*session, "select group_concat(OPTIONID) from tvxcs.optionen"), "SECOND");
}

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(EmbeddedErrorsTest, files_that_are_no_tenant_databases_are_refused_and_left_unchanged) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const auto written = [](std::string bytes) {
    return [bytes](const std::string& file) { std::ofstream(file, std::ios::binary) << bytes; };
  };
  const Case cases[] = {
      {"foreign SQLite file",
       [](const std::string& file) { RunOn(file, "create table notes (text)"); },
       "table mandanten missing"},
      {"foreign SQLite file in WAL mode",
       [](const std::string& file) {
         RunOn(file, "pragma journal_mode=wal; create table notes (text)");
       },
       "table mandanten missing"},
      {"tenant database without optionen",
       [this](const std::string& file) {
         std::filesystem::copy_file(file_, file);
         RunOn(file, "drop table optionen; pragma wal_checkpoint(truncate)");
       },
       "table optionen missing"},
      {"empty file", written(""), "the file is empty"},
      {"text file", written("[Databases]\nXE=sqlite:/x\n"), "not an SQLite database file"},
      {"random bytes", written(std::string(4096, '\x5a')), "not an SQLite database file"},
      {"SQLite header, broken rest",
       written(std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')),
       "not an SQLite database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir_ / "foreign.db").string();
    std::filesystem::remove(file);
    c.make(file);
    const std::string before = FileBytes(file);
    const std::string expected = file + " is not a tenant database: " + c.why;
    const std::vector<std::function<void()>> opens = {
        [&] { driver_.LogOn("scott", "tiger", file); },
        [&] { sqlite::AddEmbeddedAccount(file, "scott", "tiger"); },
        [&] { sqlite::AddEmbeddedTenant(file, 1, "Muster"); },
        [&] { sqlite::AddEmbeddedBenutzer(file, 1, "SCOTT"); },
    };
    for (const auto& open : opens) {
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const EOracleError& error) {
        EXPECT_EQ(std::string(error.what()), expected);
      }
    }
    EXPECT_EQ(FileBytes(file), before) << "the file is unchanged";
  }
}

TEST_F(EmbeddedErrorsTest, widths_count_characters_not_bytes) {
  auto session = Connect();
  const std::string thirtyUmlauts = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "ü";
    return text;
  }();
  OracleQuery insert(
      *session, "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (1, :u, 'A')");
  insert.DeclareVariable(":U", VariableType::String);
  insert.SetVariable("u", thirtyUmlauts);
  insert.Execute();
  insert.SetVariable("u", thirtyUmlauts + "ü");
  try {
    insert.Execute();
    ADD_FAILURE();
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), 12899);
  }
}

TEST_F(EmbeddedErrorsTest, a_variable_in_the_text_that_was_not_declared_is_not_bound) {
  auto session = Connect();
  OracleQuery insert(*session, "insert into tvxcs.mandanten (MANDANT) values (:m)");
  try {
    insert.Execute();
    ADD_FAILURE();
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), 1008);
    EXPECT_STREQ(error.what(), "ORA-01008: not all variables bound");
  }
}

class TenantDatabaseSetupTest : public EmbeddedDatabaseTest {};

TEST_F(TenantDatabaseSetupTest, create_refuses_an_existing_file_and_leaves_none_on_failure) {
  EXPECT_THROW(sqlite::CreateEmbeddedTenantDatabase(file_), EDatabaseError);
  EXPECT_THROW(sqlite::CreateEmbeddedTenantDatabase((dir_ / "no" / "dir.db").string()),
               EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
  const std::string fresh = (dir_ / "fresh.db").string();
  sqlite::CreateEmbeddedTenantDatabase(fresh);
  if (platform::FileModesGuardAccess()) {
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().string().find(".creating"), std::string::npos) << entry.path();
  }
  EXPECT_THROW(sqlite::AddEmbeddedTenant((dir_ / "none.db").string(), 1, "X"), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));
}

TEST_F(TenantDatabaseSetupTest, accounts_tenants_and_users_are_added) {
  sqlite::AddEmbeddedAccount(file_, "Scott", "new-tiger");  // an existing account: new password
  EXPECT_THROW(Connect("SCOTT", "tiger"), EOracleError);
  auto session = Connect("scott", "new-tiger");

  sqlite::AddEmbeddedTenant(file_, 7, "Muster GmbH");
  sqlite::AddEmbeddedBenutzer(file_, 7, "jürgen", sqlite::InternalAccount{"ZARNO7", "pw7"});
  sqlite::AddEmbeddedBenutzer(file_, 7, "ANNA");
  try {
    sqlite::AddEmbeddedTenant(file_, 7, "Again");
    ADD_FAILURE();
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), 1);
  }
  EXPECT_EQ(Scalar(*session, "select BEZEICHNUNG from tvxcs.mandanten where MANDANT = 7"),
            "Muster GmbH");
  EXPECT_EQ(Scalar(*session,
                   "select INTERNALUSERNAME || '/' || INTERNALPASSWORD from tvxcs.benutzer "
                   "where BENUTZERID = 'JÜRGEN'"),
            "ZARNO7/pw7");
  EXPECT_EQ(Scalar(*session,
                   "select count(*) from tvxcs.benutzer where BENUTZERID = 'ANNA' and "
                   "INTERNALUSERNAME is null"),
            "1");
  const std::string hashes = Scalar(*session,
                                    "select count(*) from tvxcs.tvx_accounts where "
                                    "length(SALT) = 16 and length(HASH) = 32 and "
                                    "instr(HASH, 'new-tiger') = 0");
  EXPECT_EQ(hashes, "2") << "salted hashes, never the password";
}

}  // namespace
}  // namespace zarno::db::testing
