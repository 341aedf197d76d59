// A session interrupted from another thread while a statement does not end (a process asked to
// end during an endless trigger): the statement stops with ORA-01013, the session refuses further
// work, and what it had pending is rolled back.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

using EmbeddedInterruptTest = EmbeddedDatabaseTest;

// A BEFORE INSERT trigger on the vendors that counts without end.
constexpr char kEndlessTrigger[] =
    "create trigger endless_firmen before insert on firmen begin "
    "select (with recursive c(x) as (select 1 union all select x + 1 from c) "
    "select count(*) from c); end";

constexpr char kVendorInsert[] =
    "insert into tvxcs.firmen (MANDANT, KENNUNGUNTERNEHMEN, PARTNERNUMMER, KURZNAME, TELEFON, "
    "EMAILPIN, EMAILINAKTIV, ONBOARDINGKEY) values (7, 'C1', 'V1', 'Vendor', '0711', 'pin', 0, "
    "'key')";
constexpr char kOptionInsert[] =
    "insert into tvxcs.optionen (MANDANT, USERNAME, OPTIONID) values (7, 'U', 'PENDING')";

std::string ScalarOf(const std::string& file, const char* sql) {
  sqlite3* raw = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return value;
}

void Exec(const std::string& file, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(raw);
}

TEST_F(EmbeddedInterruptTest, an_endless_trigger_stops_and_the_pending_rows_are_rolled_back) {
  Exec(file_, kEndlessTrigger);
  auto session = Connect();
  Run(*session, kOptionInsert);  // pending in the write transaction
  // The watcher waits a moment, so that the statement is running when the interrupt comes.
  std::thread watcher([&session] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session->Interrupt();
  });
  const auto started = std::chrono::steady_clock::now();
  try {
    Run(*session, kVendorInsert);
    ADD_FAILURE() << "the endless insert ended by itself";
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), kCancelledErrorCode);
    EXPECT_STREQ(error.what(), kCancelledErrorText);
  }
  watcher.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // Nothing more is done on an interrupted session, and its log off keeps nothing.
  try {
    Run(*session, kOptionInsert);
    ADD_FAILURE() << "a statement ran after the interrupt";
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), kCancelledErrorCode);
  }
  session->LogOff();
  EXPECT_EQ(ScalarOf(file_, "select count(*) from optionen where OPTIONID = 'PENDING'"), "0");
  EXPECT_EQ(ScalarOf(file_, "select count(*) from firmen"), "0");
  EXPECT_EQ(ScalarOf(file_, "pragma integrity_check"), "ok");
}

TEST_F(EmbeddedInterruptTest, an_interrupt_between_statements_refuses_the_next_and_the_commit) {
  auto session = Connect();
  Run(*session, kOptionInsert);
  session->Interrupt();
  for (const auto& step : {std::function<void()>([&] { Run(*session, kVendorInsert); }),
                           std::function<void()>([&] { session->Connection().Commit(); })}) {
    try {
      step();
      ADD_FAILURE() << "no error";
    } catch (const EOracleError& error) {
      EXPECT_EQ(error.ErrorCode(), kCancelledErrorCode);
    }
  }
  session->LogOff();
  EXPECT_EQ(ScalarOf(file_, "select count(*) from optionen where OPTIONID = 'PENDING'"), "0");
  // A session logged on afresh works as before.
  auto again = Connect();
  Run(*again, kOptionInsert);
  again->LogOff();
  EXPECT_EQ(ScalarOf(file_, "select count(*) from optionen where OPTIONID = 'PENDING'"), "1");
}

}  // namespace
}  // namespace zarno::db::testing
