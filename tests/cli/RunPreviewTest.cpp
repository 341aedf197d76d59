// zarno-onboard run --dry-run, --confirm and --report FILE against a real embedded tenant file and
// the simulator: a preview leaves the file as it was, byte for byte; what it lists is what a
// real run then writes; the report's changes are the rows the database holds afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "cli/Commands.h"
#include "cli/RunPreview.h"
#include "cli/ToolEnvironment.h"
#include "platform/FileAccess.h"
#include "tests/support/CliTestSupport.h"
#include "tests/support/FullDisk.h"

namespace zarno::cli::testing {
namespace {

using Json = nlohmann::json;

const std::string kCredentials = std::string(kOperatorPassword) + "\n" + kPin + "\n";

std::vector<std::string> RunArguments(std::vector<std::string> more = {}) {
  std::vector<std::string> arguments{"run",    "--database", "XE",    "--mandant", "0001",
                                     "--user", "sysdba",     "--key", "KEY-4711"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Json ReadJson(const std::filesystem::path& file) {
  return Json::parse(FileBytes(file));
}

// The changes of a report without their commit state.
Json ChangesOnly(const Json& report) {
  Json changes = report.at("changes");
  for (Json& change : changes) {
    change.erase("committed");
    change.erase("reason");
  }
  return changes;
}

class RunPreviewTest : public CliTest {
 protected:
  // The file as a reader that is not the tool sees it: every write checkpointed into the file.
  std::string DatabaseBytes() {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    EXPECT_FALSE(std::filesystem::exists(database_ + "-wal") &&
                 std::filesystem::file_size(database_ + "-wal") > 0);
    return FileBytes(database_);
  }

  // Runs a statement on a connection of its own, as another program would.
  void Exec(const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
  }

  // The value of `column` in the row of `table` that `keys` select, read with sqlite3 itself;
  // null for NULL.
  Json StoredValue(const std::string& table, const Json& keys, const std::string& column) {
    std::string sql = "SELECT " + column + " FROM " + table + " WHERE 1 = 1";
    for (auto it = keys.begin(); it != keys.end(); ++it) sql += " AND " + it.key() + " = ?";
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    int index = 1;
    for (auto it = keys.begin(); it != keys.end(); ++it, ++index) {
      if (it->is_number_integer()) {
        sqlite3_bind_int64(statement, index, it->get<std::int64_t>());
      } else {
        sqlite3_bind_text(statement, index, it->get<std::string>().c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    Json value = "(no row)";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_NULL:
          value = nullptr;
          break;
        case SQLITE_INTEGER:
          value = sqlite3_column_int64(statement, 0);
          break;
        default:
          value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      EXPECT_NE(sqlite3_step(statement), SQLITE_ROW) << "keys select one row: " << sql;
    }
    sqlite3_finalize(statement);
    sqlite3_close(raw);
    return value;
  }

  // Every change of the report is in the database: each column holds its new value (a masked
  // one holds something, the secret itself).
  void ExpectReportIsInDatabase(const Json& report) {
    ASSERT_FALSE(report.at("changes").empty());
    for (const Json& change : report.at("changes")) {
      SCOPED_TRACE(change.dump());
      for (const Json& column : change.at("columns")) {
        const std::string name = column.at("column");
        const Json stored = StoredValue(change.at("table"), change.at("keys"), name);
        if (column.at("new") == "****") {
          ASSERT_TRUE(stored.is_string()) << name;
          EXPECT_NE(stored, "****");
        } else {
          EXPECT_EQ(stored, column.at("new")) << name;
        }
      }
    }
  }

  // RunOnboarding as `run` calls it, with a scripted answer to the confirmation.
  int RunWith(RunOptions options, std::ostringstream& out, std::ostringstream& err) {
    const onboarding::RunValues values{
        {"XE", "0001", "sysdba", kOperatorPassword}, "KEY-4711", kPin};
    std::istringstream in;
    Streams streams{in, out, err};
    ToolEnvironment tool;
    return RunOnboarding(values, tool, streams, options);
  }

  std::filesystem::path Report(const std::string& name) { return dir_.Path() / name; }
};

TEST_F(RunPreviewTest, a_preview_leaves_the_file_byte_for_byte_as_it_was) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> tableLines;  // lines the change table must hold
  };
  const Case cases[] = {
      {"new tenant, every row inserted",
       [] {},
       {"Entry 1  UNTERNEHMEN  insert  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711",
        "Entry 2  FIRMEN  insert  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711, PARTNERNUMMER=V200",
        "    MESSAGEQUEUEPASSWORD: ****", "    EMAILPIN: NULL",
        "Options  OPTIONEN  insert  MANDANT=1, USERNAME=TVXBATCH, OPTIONID=MESSAGEQUEUEAKTIV"}},
      {"existing rows changed since, so the preview updates them",
       [this] {
         ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
         Exec("UPDATE EMailUnternehmen SET EMAILADRESSE = 'old@example'");
         Exec("UPDATE firmen SET MESSAGEQUEUEPASSWORD = 'changed' WHERE PARTNERNUMMER = 'V100'");
       },
       {"Entry 1  EMAILUNTERNEHMEN  update  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711",
        "    EMAILADRESSE: old@example -> onboarding@muster.example",
        "Entry 1  FIRMEN  update  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711, PARTNERNUMMER=V100",
        "    MESSAGEQUEUEPASSWORD: **** -> ****"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const std::string before = DatabaseBytes();
    const CliResult result = RunCli(RunArguments({"--dry-run"}), kCredentials);
    ASSERT_EQ(result.status, kExitOk) << result.out << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kPreviewLine);
    EXPECT_EQ(lines[1], "Datenbank: XE");
    for (const std::string& line : c.tableLines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << result.out;
    }
    EXPECT_EQ(DatabaseBytes(), before);
    EXPECT_EQ(sim_->Server().RequestCount() > 0, true);
  }
}

TEST_F(RunPreviewTest, a_run_after_a_preview_writes_what_the_preview_listed) {
  const CliResult preview = RunCli(
      RunArguments({"--dry-run", "--report", Report("preview.json").string()}), kCredentials);
  ASSERT_EQ(preview.status, kExitOk) << preview.err;
  const CliResult run =
      RunCli(RunArguments({"--report", Report("run.json").string()}), kCredentials);
  ASSERT_EQ(run.status, kExitOk) << run.err;

  const Json previewed = ReadJson(Report("preview.json"));
  const Json written = ReadJson(Report("run.json"));
  EXPECT_EQ(ChangesOnly(previewed), ChangesOnly(written));
  // The company and its e-mail row once (the second entry finds them), two vendors, four options.
  EXPECT_EQ(previewed.at("changes").size(), 1u + 1u + 2u + 4u);
  for (const Json& change : previewed.at("changes")) EXPECT_EQ(change.at("committed"), false);
  for (const Json& change : written.at("changes")) EXPECT_EQ(change.at("committed"), true);
  ExpectReportIsInDatabase(written);

  EXPECT_EQ(previewed.at("format"), 2);
  for (const Json& change : previewed.at("changes")) {
    EXPECT_EQ(change.at("reason"), "a preview: rolled back at its end");
  }
  for (const Json& change : written.at("changes")) EXPECT_EQ(change.at("reason"), nullptr);
  EXPECT_EQ(previewed.at("mode"), "dry-run");
  EXPECT_EQ(written.at("mode"), "run");
  EXPECT_EQ(written.at("alias"), "XE");
  EXPECT_EQ(written.at("tenant"), 1);
  EXPECT_EQ(written.at("userId"), "sysdba");
  EXPECT_EQ(written.at("outcome"), "completed");
  EXPECT_EQ(written.at("exitStatus"), 0);
  EXPECT_TRUE(written.at("start").is_string() && written.at("end").is_string());
  for (const char* name : {"preview.json", "run.json"}) {
    ExpectNoSecretIn(FileBytes(Report(name)), name);
    EXPECT_EQ(FileBytes(Report(name)).find("KEY-4711"), std::string::npos) << "the key";
    if (platform::FileModesGuardAccess()) {
      EXPECT_EQ(std::filesystem::status(Report(name)).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
}

TEST_F(RunPreviewTest, a_report_of_updates_names_old_and_new_values) {
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  Exec("UPDATE EMailUnternehmen SET MESSAGEQUEUENAME = 'MQ-OLD'");
  const CliResult run =
      RunCli(RunArguments({"--report", Report("run.json").string()}), kCredentials);
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const Json report = ReadJson(Report("run.json"));
  ASSERT_EQ(report.at("changes").size(), 1u) << report.dump(2);
  const Json& change = report.at("changes")[0];
  EXPECT_EQ(change.at("action"), "update");
  EXPECT_EQ(change.at("table"), "EMAILUNTERNEHMEN");
  EXPECT_EQ(change.at("keys"), (Json{{"MANDANT", 1}, {"KENNUNGUNTERNEHMEN", "C-4711"}}));
  EXPECT_EQ(
      change.at("columns"),
      (Json::array({{{"column", "MESSAGEQUEUENAME"}, {"old", "MQ-OLD"}, {"new", "MQ-4711"}}})));
  ExpectReportIsInDatabase(report);
}

TEST_F(RunPreviewTest, confirm_commits_the_previewed_transaction_only_on_y) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // none: no terminal
    int status;
    bool committed;
  };
  const Case cases[] = {
      {"no", "n", kExitServiceFailure, false},
      {"anything else", "yes please", kExitServiceFailure, false},
      {"no terminal", std::nullopt, kExitServiceFailure, false},
      {"yes", "y", kExitOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DatabaseBytes();
    const std::size_t calls = sim_->Server().RequestCount();
    std::string asked;
    RunOptions options;
    options.mode = RunMode::Confirm;
    options.report = Report(std::string("confirm-") + c.name + ".json");
    options.confirm = [&](std::string_view text) {
      asked = text;
      return c.answer;
    };
    std::ostringstream out, err;
    EXPECT_EQ(RunWith(options, out, err), c.status) << out.str() << err.str();
    EXPECT_EQ(sim_->Server().RequestCount(), calls + 1);
    EXPECT_TRUE(asked.starts_with("Rows the run would change (8):\n")) << asked;
    EXPECT_TRUE(asked.ends_with(kConfirmQuestion)) << asked;
    ExpectNoSecretIn(asked, "the question");
    const Json report = ReadJson(*options.report);
    for (const Json& change : report.at("changes")) EXPECT_EQ(change.at("committed"), c.committed);
    if (c.committed) {
      EXPECT_EQ(report.at("outcome"), "completed");
      ExpectReportIsInDatabase(report);
    } else {
      EXPECT_EQ(report.at("outcome"), "not confirmed");
      EXPECT_EQ(DatabaseBytes(), before);
      EXPECT_NE(err.str().find("nothing was committed"), std::string::npos) << err.str();
    }
  }
  // Through the command line the answer comes from a terminal only; a pipe is none.
  const std::string before = DatabaseBytes();
  const CliResult piped = RunCli(RunArguments({"--confirm"}), kCredentials + "y\n");
  EXPECT_EQ(piped.status, kExitServiceFailure);
  EXPECT_NE(piped.err.find("no terminal"), std::string::npos) << piped.err;
  EXPECT_EQ(DatabaseBytes(), before);
}

TEST_F(RunPreviewTest, a_report_path_that_cannot_be_written_costs_nothing) {
  const std::filesystem::path existing = Report("existing.json");
  WriteFile(existing, "earlier report");
  const std::filesystem::path link = Report("link.json");
  std::vector<std::filesystem::path> refusedFiles{existing,
                                                  dir_.Path() / "no-such-folder" / "r.json"};
  std::error_code noLinks;  // a system without symbolic links (Wine) leaves that case out
  std::filesystem::create_symlink(Report("target.json"), link, noLinks);
  if (!noLinks) refusedFiles.push_back(link);
  const std::string before = DatabaseBytes();
  for (const std::filesystem::path& file : refusedFiles) {
    SCOPED_TRACE(file);
    const CliResult refused = RunCli(RunArguments({"--report", file.string()}), kCredentials);
    EXPECT_EQ(refused.status, kExitUsage);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(file.string()), std::string::npos) << refused.err;
  }
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);
  EXPECT_EQ(FileBytes(existing), "earlier report");
  EXPECT_FALSE(std::filesystem::exists(Report("target.json")));
  EXPECT_EQ(DatabaseBytes(), before);

  const CliResult forced =
      RunCli(RunArguments({"--report", existing.string(), "--force"}), kCredentials);
  ASSERT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_EQ(ReadJson(existing).at("outcome"), "completed");
  if (platform::FileModesGuardAccess()) {
    EXPECT_EQ(std::filesystem::status(existing).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

TEST_F(RunPreviewTest, a_failed_run_is_reported_with_its_outcome) {
  const CliResult coded =
      RunCli({"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba", "--key",
              "KEY-CODE-7", "--report", Report("coded.json").string()},
             kCredentials);
  EXPECT_EQ(coded.status, kExitServiceFailure);
  const Json report = ReadJson(Report("coded.json"));
  EXPECT_EQ(report.at("outcome"), "service failure");
  EXPECT_EQ(report.at("exitStatus"), kExitServiceFailure);
  EXPECT_TRUE(report.at("changes").empty());

  const CliResult login = RunCli(RunArguments({"--report", Report("login.json").string()}),
                                 "wrong\n" + std::string(kPin) + "\n");
  EXPECT_EQ(login.status, kExitLoginFailed);
  EXPECT_EQ(ReadJson(Report("login.json")).at("outcome"), "login failed");
}

TEST_F(RunPreviewTest, option_combinations_that_make_no_sense_are_usage_errors) {
  for (const auto& more : std::vector<std::vector<std::string>>{
           {"--dry-run", "--confirm"}, {"--force"}, {"--report", ""}}) {
    const CliResult result = RunCli(RunArguments(more), kCredentials);
    EXPECT_EQ(result.status, kExitUsage) << result.err;
  }
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);
}

TEST_F(RunPreviewTest, a_preview_stopped_by_an_error_lists_what_it_wrote_and_rolls_it_back) {
  ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
  // The company is inserted again, then the e-mail row's post meets a trigger that refuses it.
  Exec("DELETE FROM unternehmen");
  Exec("UPDATE EMailUnternehmen SET EMAILADRESSE = 'changed@example'");
  Exec(
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON EMailUnternehmen "
      "BEGIN SELECT RAISE(ABORT, 'ORA-20001: refused by a trigger'); END");
  const std::string before = DatabaseBytes();
  const CliResult result = RunCli(RunArguments({"--dry-run"}), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out;
  EXPECT_NE(result.err.find("ORA-20001: refused by a trigger"), std::string::npos) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  const auto table = std::find(lines.begin(), lines.end(),
                               "The preview stopped at an error: this table is incomplete.");
  ASSERT_NE(table, lines.end()) << result.out;
  EXPECT_EQ(table[1], "Rows the preview changed until it stopped (1):");
  EXPECT_EQ(table[2], "Entry 1  UNTERNEHMEN  insert  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711");
  EXPECT_EQ(DatabaseBytes(), before);
}

TEST_F(RunPreviewTest, a_preview_stopped_at_its_first_insert_does_not_say_that_nothing_changes) {
  // The run log lists the company's insert, which a lock error stops before any row is written.
  Exec(
      "CREATE TRIGGER busy_company BEFORE INSERT ON unternehmen BEGIN SELECT RAISE(ABORT, "
      "'ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired'); END");
  const std::string before = DatabaseBytes();
  const CliResult result = RunCli(RunArguments({"--dry-run"}), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  -> Unternehmen -> Insert"), lines.end())
      << result.out;
  EXPECT_EQ(result.out.find("No rows would change."), std::string::npos) << result.out;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "The preview stopped at an error: this table is incomplete.");
  EXPECT_EQ(lines.back(), "No rows had changed until then.");
  EXPECT_EQ(DatabaseBytes(), before);
}

// Texts of the service that would forge a row, erase the lines above or reorder what is read.
constexpr char kEvilOnboarding[] = R"json([
  {"key": "KEY-EVIL", "pin": "Pin-Secret-0815", "entries": [
    {"CompanyID": "C-EVIL", "VendorID": "V-EVIL",
     "VendorName": "Nord\nEntry 9  FIRMEN  insert\u009b2J",
     "CompanyMessageQueue": "MQ-\u202eLIVE\u202c",
     "CompanyEMailAddress": "evil@example\u001b[1A\u001b[2K",
     "ContractorMessageQueue": "MQ-\u2066x\u2069\u007f",
     "MessageQueuePassword": "Queue-Secret-666"}]}])json";

// The lines of the change table shown for kEvilOnboarding, as they must read.
const std::vector<std::string> kEvilTableLines = {
    "    KURZNAME: Nord\\x0AEntry 9  FIRMEN  insert\\x9B2J",
    "    EMAILADRESSE: evil@example\\x1B[1A\\x1B[2K",
    "    MESSAGEQUEUENAME: MQ-\\u202ELIVE\\u202C",
    "    MESSAGEQUEUENAME: MQ-\\u2066x\\u2069\\x7F",
};

// The part of `text` from the change table's first line on: no control character but the line
// break (and the carriage return a terminal adds), no DEL, no bidirectional control.
void ExpectTableIsEscaped(const std::string& text) {
  const std::size_t start = text.find("Rows the run would change");
  ASSERT_NE(start, std::string::npos) << text;
  const std::string table = text.substr(start);
  for (const char c : table) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 ? byte != 0x7F : (c == '\n' || c == '\r')) << int(byte) << table;
  }
  for (const char* raw :
       {"\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\xac", "\xe2\x81\xa6", "\xe2\x81\xa9"})
    EXPECT_EQ(table.find(raw), std::string::npos) << table;
  for (const std::string& line : kEvilTableLines)
    EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
  for (const std::string& line : Lines(table)) EXPECT_FALSE(line.starts_with("Entry 9")) << table;
}

TEST_F(RunPreviewTest, the_change_table_shows_control_and_bidi_characters_escaped) {
  ServeAlso(kEvilOnboarding);
  const std::vector<std::string> arguments{"run",    "--database", "XE",    "--mandant", "0001",
                                           "--user", "sysdba",     "--key", "KEY-EVIL"};
  std::vector<std::string> dryRun = arguments;
  dryRun.push_back("--dry-run");
  const CliResult preview = RunCli(dryRun, kCredentials);
  ASSERT_EQ(preview.status, kExitOk) << preview.out << preview.err;
  ExpectTableIsEscaped(preview.out);

  // The question shows the same table.
  std::string asked;
  RunOptions options;
  options.mode = RunMode::Confirm;
  options.confirm = [&](std::string_view text) {
    asked = text;
    return std::optional<std::string>("n");
  };
  const onboarding::RunValues values{{"XE", "0001", "sysdba", kOperatorPassword}, "KEY-EVIL", kPin};
  std::istringstream in;
  std::ostringstream out, err;
  Streams streams{in, out, err};
  ToolEnvironment tool;
  EXPECT_EQ(RunOnboarding(values, tool, streams, options), kExitServiceFailure) << err.str();
  ExpectTableIsEscaped(asked);
}

TEST_F(RunPreviewTest, an_option_where_the_report_file_belongs_is_a_usage_error) {
  const std::string before = DatabaseBytes();
  for (const char* option : {"--dry-run", "--confirm", "--force"}) {
    SCOPED_TRACE(option);
    const CliResult result = RunCli(RunArguments({"--report", option}), kCredentials + "y\n");
    EXPECT_EQ(result.status, kExitUsage) << result.err;
    EXPECT_NE(result.err.find("option '--report' requires an argument, not '" +
                              std::string(option) + "': no value starts with \"--\""),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(option));
  }
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);
  EXPECT_EQ(DatabaseBytes(), before);
}

TEST_F(RunPreviewTest, force_replaces_a_regular_file_only_and_never_one_the_run_uses) {
  const std::filesystem::path sub = dir_.Path() / "sub";
  std::filesystem::create_directory(sub);
  struct Refusal {
    std::filesystem::path report;
    std::string errPart;
  };
  std::vector<Refusal> refusals{
      {settingsFile_, "it is the settings file"},
      {sub / ".." / "tenant.db", "it is the database of alias XE"},
      {sub, "--force replaces a regular file only"},
  };
  // The same files under other names (a system without hard links leaves these out).
  std::error_code noLinks;
  std::filesystem::create_hard_link(settingsFile_, sub / "settings-link.ini", noLinks);
  if (!noLinks) refusals.push_back({sub / "settings-link.ini", "it is the settings file"});
  std::filesystem::create_hard_link(database_, sub / "tenant-link.db", noLinks);
  if (!noLinks) refusals.push_back({sub / "tenant-link.db", "it is the database of alias XE"});
  const std::string settings = FileBytes(settingsFile_);
  const std::string before = DatabaseBytes();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.report);
    const CliResult result =
        RunCli(RunArguments({"--report", refusal.report.string(), "--force"}), kCredentials);
    EXPECT_EQ(result.status, kExitUsage) << result.err;
    EXPECT_NE(result.err.find(refusal.errPart), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);
  EXPECT_EQ(FileBytes(settingsFile_), settings);
  EXPECT_EQ(DatabaseBytes(), before);
  EXPECT_TRUE(std::filesystem::is_directory(sub));

  // A regular file is replaced; a file beside it that a writer might have picked is not.
  const std::filesystem::path report = Report("keep.json");
  WriteFile(report, "earlier report");
  WriteFile(Report("keep.json.new"), "kept");
  const CliResult forced =
      RunCli(RunArguments({"--report", report.string(), "--force"}), kCredentials);
  ASSERT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_EQ(ReadJson(report).at("outcome"), "completed");
  EXPECT_EQ(FileBytes(Report("keep.json.new")), "kept");
}

TEST_F(RunPreviewTest, a_committed_run_whose_record_cannot_be_completed_exits_6) {
  const std::filesystem::path folder = dir_.Path() / "reports";
  std::filesystem::create_directory(folder);
  RunOptions options;
  options.mode = RunMode::Confirm;
  options.report = folder / "rep.json";
  // Between the question and the end, the report's folder goes away.
  options.confirm = [&](std::string_view) -> std::optional<std::string> {
    std::filesystem::rename(folder, dir_.Path() / "moved");
    return "y";
  };
  std::ostringstream out, err;
  const int status = RunWith(options, out, err);
  EXPECT_EQ(status, kExitCommittedIncomplete) << err.str();
  EXPECT_NE(err.str().find("zarno-onboard: rows were committed, but the record " +
                           options.report->string() + " is incomplete; the 8 committed rows:\n" +
                           "    Entry 1  UNTERNEHMEN  insert  MANDANT=1, "
                           "KENNUNGUNTERNEHMEN=C-4711\n"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.firmen"), std::vector<std::string>{"2"});
  EXPECT_EQ(ReadJson(dir_.Path() / "moved" / "rep.json").at("outcome"), "incomplete");
}

// The journal mode as the file's header says it: bytes 18 and 19 are 1 for a rollback journal,
// 2 for WAL.
std::pair<int, int> HeaderJournalBytes(const std::string& bytes) {
  return {static_cast<unsigned char>(bytes.at(18)), static_cast<unsigned char>(bytes.at(19))};
}

TEST_F(RunPreviewTest, a_file_in_rollback_journal_mode_keeps_its_bytes_in_a_preview_and_its_mode) {
  Exec("PRAGMA journal_mode=DELETE");
  const std::string before = FileBytes(database_);
  ASSERT_EQ(HeaderJournalBytes(before), std::make_pair(1, 1));
  const CliResult preview = RunCli(RunArguments({"--dry-run"}), kCredentials);
  ASSERT_EQ(preview.status, kExitOk) << preview.out << preview.err;
  EXPECT_TRUE(FileBytes(database_) == before) << "the preview changed the file";
  for (const char* sidecar : {"-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(std::filesystem::exists(database_ + sidecar)) << sidecar;
  }
  // A real run writes its rows and leaves the journal mode as the file had it.
  const CliResult run = RunCli(RunArguments(), kCredentials);
  ASSERT_EQ(run.status, kExitOk) << run.out << run.err;
  EXPECT_EQ(HeaderJournalBytes(FileBytes(database_)), std::make_pair(1, 1));
  EXPECT_EQ(Rows("SELECT count(*) FROM tvxcs.firmen"), std::vector<std::string>{"2"});
}

// A change of the report is committed only when the database committed it: not after a trigger
// rolled the transaction back, nor when the commit failed on a full disk.
TEST_F(RunPreviewTest, the_record_says_committed_only_for_rows_the_database_holds) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool fullDisk;
    std::string reasonStart;
    std::vector<bool> committed;  // by change, in order
    std::vector<std::string> vendorsAfter;
    std::string optionsAfter;
  };
  const std::string trigger =
      "CREATE TRIGGER refuse_v200 BEFORE INSERT ON firmen WHEN NEW.PARTNERNUMMER = 'V200' "
      "BEGIN SELECT RAISE(ROLLBACK, 'Lieferant V200 gesperrt'); END";
  const Case cases[] = {
      {"a trigger rolls the whole run back",
       [&] { Exec(trigger); },
       false,
       "rolled back by the database after: ORA-20000: Lieferant V200 gesperrt",
       {false, false, false},
       {},
       "0"},
      {"a trigger rolls back what followed a post's commit",
       [&] {
         ASSERT_EQ(RunCli(RunArguments(), kCredentials).status, kExitOk);
         Exec("DELETE FROM firmen");
         Exec("UPDATE EMailUnternehmen SET EMAILADRESSE = 'old@example'");
         Exec(trigger);
       },
       false,
       "rolled back by the database after: ORA-20000: Lieferant V200 gesperrt",
       {true, false},  // the e-mail row's post committed; the V100 insert was pending
       {},
       "4"},  // from the complete run before
      {"the disk is full at the commit", [] {}, true, "the commit", {}, {}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* sql :
         {"DROP TRIGGER IF EXISTS refuse_v200", "DELETE FROM optionen", "DELETE FROM firmen",
          "DELETE FROM EMailUnternehmen", "DELETE FROM unternehmen"}) {
      Exec(sql);
    }
    c.prepare();
    const std::filesystem::path report = Report(std::string(c.name) + ".json");
    CliResult result{};
    {
      std::optional<testsupport::FullDisk> full;
      if (c.fullDisk) full.emplace();
      result = RunCli(RunArguments({"--report", report.string()}), kCredentials);
    }
    EXPECT_EQ(result.status, kExitEscaped) << result.out << result.err;
    EXPECT_EQ(result.out.find("Onboarding abgeschlossen."), std::string::npos) << result.out;
    const Json json = ReadJson(report);
    EXPECT_EQ(json.at("outcome"), "stopped by an error");
    const Json& changes = json.at("changes");
    if (!c.committed.empty()) {
      ASSERT_EQ(changes.size(), c.committed.size()) << json.dump(2);
    } else {
      EXPECT_EQ(changes.size(), 8u) << json.dump(2);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const bool committed = c.committed.empty() ? false : c.committed[i];
      EXPECT_EQ(changes[i].at("committed"), committed) << changes[i].dump();
      if (committed) {
        EXPECT_EQ(changes[i].at("reason"), nullptr);
      } else {
        EXPECT_TRUE(changes[i].at("reason").get<std::string>().starts_with(c.reasonStart))
            << changes[i].dump();
      }
    }
    EXPECT_EQ(Rows("SELECT PARTNERNUMMER FROM tvxcs.firmen ORDER BY 1"), c.vendorsAfter);
    EXPECT_EQ(Rows("SELECT count(*) FROM tvxcs.optionen"),
              std::vector<std::string>{c.optionsAfter});
    if (c.committed.size() > 1 && c.committed[0]) {
      EXPECT_EQ(Rows("SELECT EMAILADRESSE FROM tvxcs.EMailUnternehmen"),
                std::vector<std::string>{"onboarding@muster.example"});
    }
  }
}

}  // namespace
}  // namespace zarno::cli::testing
