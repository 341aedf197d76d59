// Every `zarno-onboard run` leaves its record in the records folder, with --report the same
// document in both; `runs` lists the records and `runs show` prints one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/RunPreview.h"
#include "cli/ToolEnvironment.h"
#include "onboarding/RunRecord.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

// These are the two lines a run reads from standard input, in this order: the operator's password
// first, then the PIN. The failed login below swaps only the first line for a wrong password.
const std::string kCredentials = std::string(kOperatorPassword) + "\n" + kPin + "\n";

// The extra arguments go behind the fixed ones, so a test names only what differs, such as
// --dry-run or --report with its path.
std::vector<std::string> RunArguments(std::vector<std::string> more = {},
                                      const std::string& key = "KEY-4711") {
  std::vector<std::string> arguments{"run",    "--database", "XE",    "--mandant", "0001",
                                     "--user", "sysdba",     "--key", key};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Binary mode keeps line endings untouched, so files can be compared byte for byte with each other
// and with captured output. A file that cannot be opened reads as an empty string rather than
// failing here.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RunRecordsTest : public CliTest {
 protected:
  // The directory iterator is given an error code, so a folder that does not exist yields an empty
  // list instead of an exception. Tests rely on this to show that nothing was written to a folder.
  // Sorting is needed because directory order is unspecified; record names begin with date and
  // time, so the oldest comes first.
  std::vector<std::filesystem::path> Records(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(RunRecordsTest, a_run_leaves_its_record_and_the_report_holds_the_same) {
  const std::filesystem::path report = dir_.Path() / "report.json";
  const CliResult result = RunCli(RunArguments({"--report", report.string()}), kCredentials);
  // Fatal here, because the lines below index the record list and parse the file.
  ASSERT_EQ(result.status, kExitOk) << result.err;
  const std::vector<std::filesystem::path> records = Records(recordsFolder_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(onboarding::ParseRecordFileName(records[0].filename().string()))
      << records[0].filename();
  EXPECT_THAT(records[0].filename().string(), HasSubstr("-mandant-0001.json"));
  EXPECT_EQ(Read(records[0]), Read(report));
  const Json json = Json::parse(Read(records[0]));
  EXPECT_EQ(json["outcome"], "completed");
  EXPECT_EQ(json["exitStatus"], 0);
  EXPECT_EQ(json["mode"], "run");
  // Checked before the loop, which would pass without testing anything if the list of changes were
  // empty.
  EXPECT_FALSE(json["changes"].empty());
  for (const Json& change : json["changes"]) EXPECT_EQ(change["committed"], true);
  ExpectNoSecretIn(Read(records[0]), "the record");
}

TEST_F(RunRecordsTest, a_failed_login_and_a_dry_run_leave_their_records_too) {
  // The PIN is still supplied after the wrong password, so the password alone decides the outcome.
  EXPECT_EQ(RunCli(RunArguments(), "wrong-password\n" + std::string(kPin) + "\n").status,
            kExitLoginFailed);
  EXPECT_EQ(RunCli(RunArguments({"--dry-run"}), kCredentials).status, kExitOk);
  const CliResult listed = RunCli({"runs"});
  ASSERT_EQ(listed.status, kExitOk) << listed.err;
  const std::vector<std::string> lines = Lines(listed.out);
  // One heading line plus one line for each of the two runs.
  ASSERT_EQ(lines.size(), 3u) << listed.out;
  EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                            "START +ALIAS +TENANT +USER +MODE +OUTCOME +INSERTED +UPDATED +FILE"));
  // Newest first: the dry run (nothing committed), then the failed login. (The regular
  // expressions keep to what both POSIX's and GoogleTest's simple ones on Windows know.)
  const std::string start = "20..-..-..T..:..:..Z +";
  // The name starts with eight characters of date and six of time, as in
  // 20270104-012345-mandant-0001.json. The newer line below accepts further text between tenant
  // and extension, the older one does not.
  const std::string file = " +........-......-mandant-0001";
  EXPECT_THAT(lines[1],
              ::testing::MatchesRegex(start + "XE +0001 +sysdba +dry-run +completed +0 +0" + file +
                                      ".*\\.json"));
  EXPECT_THAT(lines[2],
              ::testing::MatchesRegex(start + "XE +0001 +sysdba +run +login failed +0 +0" + file +
                                      "\\.json"));

  // A completed run counts its committed rows: inserted on the first run, none on the second.
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  // The heading and now three records; the newest is in the line right after the heading.
  const std::vector<std::string> after = Lines(RunCli({"runs"}).out);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_THAT(after[1], ::testing::MatchesRegex(".* run +completed +.+ +0 +.*"));
  EXPECT_THAT(after[1], ::testing::Not(::testing::MatchesRegex(".* completed +0 .*")));

  // runs show prints one, by the name the list gives.
  const std::string name = after[1].substr(after[1].rfind(' ') + 1);
  const CliResult shown = RunCli({"runs", "show", name});
  ASSERT_EQ(shown.status, kExitOk) << shown.err;
  EXPECT_EQ(shown.out, Read(recordsFolder_ / name));
  // A full path is accepted as well as a bare name, and both print the same bytes.
  const CliResult byPath = RunCli({"runs", "show", (recordsFolder_ / name).string()});
  EXPECT_EQ(byPath.out, shown.out);
  // A well-formed command for a record that does not exist has its own exit status; an unknown
  // word after runs, or show without a name, is a usage error.
  EXPECT_EQ(RunCli({"runs", "show", "missing.json"}).status, kExitEscaped);
  EXPECT_EQ(RunCli({"runs", "list"}).status, kExitUsage);
  EXPECT_EQ(RunCli({"runs", "show"}).status, kExitUsage);
}

TEST_F(RunRecordsTest, runs_show_escapes_what_the_record_holds) {
  // No run comes before this, so the folder has to be made by hand.
  std::filesystem::create_directories(recordsFolder_);
  // A file as raw as it may get, and a record whose alias holds an escape sequence.
  const std::string raw = "20270104-012345-mandant-0001.json";
  // The ESC byte stands raw inside the string, which JSON does not allow. The show command still
  // prints the file, while the listing reports it as an unreadable record.
  std::ofstream(recordsFolder_ / raw, std::ios::binary) << "{\"alias\": \"X\x1b[31mE\"}\n";
  const CliResult shown = RunCli({"runs", "show", raw});
  // The one ESC byte comes out as the four characters \x1B; the newline at the end stays as it is.
  EXPECT_EQ(shown.out, "{\"alias\": \"X\\x1B[31mE\"}\n");
  std::ofstream(recordsFolder_ / "20270104-012346-mandant-0001.json", std::ios::binary)
      << "{\"format\": 2, \"alias\": \"X\\u001b[31mE\", \"outcome\": \"completed\"}\n";
  const CliResult listed = RunCli({"runs"});
  EXPECT_THAT(listed.out, HasSubstr("X\\x1B[31mE"));
  EXPECT_THAT(listed.out, HasSubstr("unreadable record"));
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
}

TEST_F(RunRecordsTest, the_settings_move_the_records_or_turn_them_off) {
  // Neither folder of this path has been created yet, so the run has to make both levels.
  const std::filesystem::path moved = dir_.Path() / "elsewhere" / "runs";
  WriteSettings("RecordsFolder=" + moved.string() + "\n");
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  EXPECT_EQ(Records(moved).size(), 1u);
  EXPECT_TRUE(Records(recordsFolder_).empty());
  // The listing follows the same setting as the run, so it finds the record in the moved folder.
  EXPECT_THAT(RunCli({"runs"}).out, HasSubstr(Records(moved)[0].filename().string()));

  WriteSettings("RecordsFolder=off\n");
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  // Still the one record of the first run: with the records off, the second run completes without
  // leaving one.
  EXPECT_EQ(Records(moved).size(), 1u);
  EXPECT_TRUE(Records(recordsFolder_).empty());
  const CliResult listed = RunCli({"runs"});
  EXPECT_EQ(listed.status, kExitUsage);
  EXPECT_THAT(listed.err, HasSubstr("RecordsFolder=off"));
}

TEST_F(RunRecordsTest, a_run_starting_removes_the_records_older_than_kept) {
  std::filesystem::create_directories(recordsFolder_);
  const auto now = std::chrono::system_clock::now();
  // With RecordsKeep=10, eleven days is just past the limit and nine just within it. Both files
  // are written moments ago, so only the time in their names can tell them apart.
  const std::string old = onboarding::RecordFileName(now - std::chrono::days(11), "0001");
  const std::string young = onboarding::RecordFileName(now - std::chrono::days(9), "0001");
  // notes.txt does not have the form of a record's name, and the cleanup must leave such files
  // alone.
  for (const std::string& name : {old, young, std::string("notes.txt")})
    std::ofstream(recordsFolder_ / name, std::ios::binary) << "{}";
  WriteSettings("RecordsKeep=10\n");
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  const std::vector<std::filesystem::path> records = Records(recordsFolder_);
  // The young record, notes.txt and the new run's own record; the old one is gone.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(recordsFolder_ / old));
  EXPECT_TRUE(std::filesystem::exists(recordsFolder_ / young));
  EXPECT_TRUE(std::filesystem::exists(recordsFolder_ / "notes.txt"));
}

TEST_F(RunRecordsTest, a_run_whose_record_cannot_be_made_does_not_start) {
  // A plain file stands where a parent folder is needed, so creating the records folder must fail.
  std::ofstream(dir_.Path() / "plain-file", std::ios::binary) << "x";
  WriteSettings("RecordsFolder=" + (dir_.Path() / "plain-file" / "runs").string() + "\n");
  const std::filesystem::path report = dir_.Path() / "report.json";
  const CliResult result = RunCli(RunArguments({"--report", report.string()}), kCredentials);
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_THAT(result.err, HasSubstr("the run's record cannot be made in "));
  // The failure has to come before the run has any effect: no output, no report file, no row in
  // the database and no request to the service.
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.firmen"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);
}

TEST_F(RunRecordsTest, a_report_that_cannot_be_made_leaves_a_record_that_says_so) {
  // Unlike the records folder, a missing folder for the report is not created. The run fails, but
  // its record is still there and carries the error and exit status.
  const std::filesystem::path report = dir_.Path() / "no-folder" / "report.json";
  const CliResult result = RunCli(RunArguments({"--report", report.string()}), kCredentials);
  EXPECT_EQ(result.status, kExitUsage);
  const std::vector<std::filesystem::path> records = Records(recordsFolder_);
  ASSERT_EQ(records.size(), 1u);
  const Json json = Json::parse(Read(records[0]));
  EXPECT_EQ(json["outcome"], "usage or settings error");
  EXPECT_EQ(json["exitStatus"], kExitUsage);
}

TEST_F(RunRecordsTest, a_committed_run_whose_record_cannot_be_completed_exits_6) {
  // RunOnboarding is called directly so that the test can supply its own confirm callback and act
  // in the middle of a run.
  RunOptions options;
  options.mode = RunMode::Confirm;
  // Between the question and the end, the records folder goes away.
  const std::filesystem::path moved = dir_.Path() / "moved";
  options.confirm = [&](std::string_view) -> std::optional<std::string> {
    // By now the record file exists, so it moves along with the folder. The answer "y" then lets
    // the run commit, and completing the record under the old path fails.
    std::filesystem::rename(recordsFolder_, moved);
    return "y";
  };
  const onboarding::RunValues values{{"XE", "0001", "sysdba", kOperatorPassword}, "KEY-4711", kPin};
  std::istringstream in;
  std::ostringstream out, err;
  Streams streams{in, out, err};
  ToolEnvironment tool;
  EXPECT_EQ(RunOnboarding(values, tool, streams, options), kExitCommittedIncomplete) << err.str();
  EXPECT_THAT(err.str(), HasSubstr("zarno-onboard: rows were committed, but the record " +
                                   recordsFolder_.string()));
  // As the record cannot tell what was committed, the rows are listed on the error stream instead.
  EXPECT_THAT(err.str(), HasSubstr(" is incomplete; the 8 committed rows:\n"));
  const std::vector<std::filesystem::path> records = Records(moved);
  ASSERT_EQ(records.size(), 1u);
  // The record is first written with the outcome "incomplete" and gets its final one at the end,
  // so a run cut off in between is recognisable.
  EXPECT_EQ(Json::parse(Read(records[0]))["outcome"], "incomplete");
}

}  // namespace
}  // namespace zarno::cli::testing
