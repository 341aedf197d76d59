// zarno-onboard doctor --database on the embedded database (a real SQLite file): the demo-like
// tenant file is all ok, a trigger on a table the run writes is listed, and the file's bytes do
// not change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/DoctorReport.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the doctor command on a real SQLite file and judges both its report and the file it leaves
// behind. A test that compares takes the bytes, runs the command and takes them again, each time
// after a checkpoint. Changes to the schema go in before the first snapshot, over a connection of
// their own that is closed again, so they do not count as the command's writes.
std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DoctorDatabaseTest : public CliTest {
 protected:
  // The database file's bytes, with anything the journal holds written into it first.
  std::string DatabaseBytes() {
    // Null until opened; sqlite3_close accepts null, so the close below holds after a failed open
    // too.
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
    // Without this, a write still waiting in the write-ahead log would be missing from the main
    // file, and the comparison would not see it.
    EXPECT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    return FileBytes(database_);
  }

  void Exec(const std::string& sql) {
    sqlite3* raw = nullptr;
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
  }

  // The operator's password goes in as a line on stdin, not as an argument. Extra arguments such
  // as --json come last.
  CliResult Doctor(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"doctor", "--database", "XE",    "--mandant",
                                       "0001",   "--user",     "sysdba"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCli(arguments, std::string(kOperatorPassword) + "\n");
  }

  // Keeps whatever does not start with "ok ". Empty output gives an empty list as well, so a
  // caller should also look for lines it expects.
  static std::vector<std::string> NotOk(const CliResult& result) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(result.out)) {
      if (!line.starts_with("ok ")) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(DoctorDatabaseTest, the_embedded_schema_is_all_ok_and_nothing_is_written) {
  const std::string before = DatabaseBytes();
  const CliResult result = Doctor();
  EXPECT_EQ(result.status, kExitOk) << result.out << result.err;
  EXPECT_THAT(NotOk(result), IsEmpty()) << result.out;
  EXPECT_THAT(result.out, HasSubstr("ok       character set: UTF-8"));
  EXPECT_THAT(result.out, HasSubstr("ok       statement InsertFirmaQuery: parsed under SYSDBA"));
  EXPECT_THAT(result.out, HasSubstr("ok       update of OptionenUpdateQuery: parsed under SYSDBA"));
  // The count is part of the expected text: a run that writes more or fewer columns of this table
  // needs a new number here.
  EXPECT_THAT(result.out, HasSubstr("ok       columns of tvxcs.firmen: the 16 columns the run "
                                    "writes are as the embedded schema has them"));
  EXPECT_THAT(result.out, HasSubstr("ok       user mapping: user ID SYSDBA is not mapped"));
  EXPECT_EQ(DatabaseBytes(), before);
}

TEST_F(DoctorDatabaseTest, a_trigger_is_listed_and_a_missing_column_named_with_its_statement) {
  // Creating the trigger inserts no row, so its RAISE does not fire here.
  Exec(
      "CREATE TRIGGER refuse_v200 BEFORE INSERT ON firmen WHEN NEW.PARTNERNUMMER = 'V200' "
      "BEGIN SELECT RAISE(ABORT, 'ORA-20001: refused'); END");
  // Renaming leaves the table and its other columns in place, so a statement that names WERT fails
  // on that one name.
  Exec("ALTER TABLE optionen RENAME COLUMN WERT TO WERT_ALT");
  const std::string before = DatabaseBytes();
  const CliResult result = Doctor({"--json"});
  // The trigger is only a warning and the missing column a failure; the exit status follows the
  // worse of the two.
  EXPECT_EQ(result.status, kExitDoctorFailures) << result.out << result.err;
  EXPECT_THAT(result.out,
              HasSubstr("{\"status\":\"warning\",\"check\":\"triggers on tvxcs.firmen\","
                        "\"finding\":\"refuse_v200 (BEFORE INSERT, ENABLED): a trigger can refuse "
                        "the run's rows or write elsewhere\""));
  EXPECT_THAT(result.out, HasSubstr("{\"status\":\"failure\",\"check\":\"statement "
                                    "InsertOptionQuery\",\"finding\":\"ORA-00904: \\\"WERT\\\": "
                                    "invalid identifier\""));
  EXPECT_EQ(DatabaseBytes(), before);
}

// Half of the pair is refused as a usage error instead of being ignored.
TEST_F(DoctorDatabaseTest, mandant_without_user_is_a_usage_error) {
  const CliResult result = RunCli({"doctor", "--database", "XE", "--mandant", "0001"});
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_THAT(result.err, HasSubstr("give --mandant and --user together, or neither"));
}

}  // namespace
}  // namespace zarno::cli::testing
