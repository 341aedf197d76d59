// zarno-onboard run: exit statuses, the run log on stdout as the log page writes it, the
// session logged off at the end, and no secret on stdout or stderr.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cli/ToolEnvironment.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/LogPage.h"
#include "onboarding/OnboardingBackend.h"
#include "onboarding/RunLogTexts.h"
#include "platform/ChildProcess.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

const std::string kCredentials = std::string(kOperatorPassword) + "\n" + kPin + "\n";

std::vector<std::string> RunArguments(const std::string& key,
                                      std::vector<std::string> changes = {}) {
  std::vector<std::string> arguments{"run",    "--database", "XE",    "--mandant", "0001",
                                     "--user", "sysdba",     "--key", key};
  arguments.insert(arguments.end(), changes.begin(), changes.end());
  return arguments;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::vector<std::string> outLines;  // lines stdout must hold
  std::string errPart;                // text stderr must hold
};

class RunCommandTest : public CliTest {};

// stdout that takes `limit` bytes and then fails every write and flush, as a full disk does;
// it keeps what it took, and what it had taken at each flush.
class LimitedOutput : public std::streambuf {
 public:
  explicit LimitedOutput(std::size_t limit = std::string::npos) : limit_(limit) {}
  std::string taken;
  std::vector<std::string> atFlushes;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::size_t room = limit_ - std::min(limit_, taken.size());
    const std::size_t accepted = std::min(room, static_cast<std::size_t>(count));
    taken.append(text, accepted);
    if (accepted < static_cast<std::size_t>(count)) failed_ = true;
    return static_cast<std::streamsize>(accepted);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    atFlushes.push_back(taken);
    return failed_ ? -1 : 0;
  }

 private:
  std::size_t limit_;
  bool failed_ = false;
};

// zarno-onboard with stdout on `output`.
CliResult RunCliOn(LimitedOutput& output, const std::vector<std::string>& arguments,
                   const std::string& input) {
  std::istringstream in(input);
  std::ostream out(&output);
  std::ostringstream err;
  Streams streams{in, out, err};
  const int status = Run(arguments, ToolCommands(), streams);
  return {status, output.taken, err.str()};
}

TEST_F(RunCommandTest, exit_statuses_and_their_lines) {
  // A tenant the tenant table lists but the user table does not.
  db::sqlite::AddEmbeddedTenant(database_, 2, "Zweigstelle");
  const RunCase cases[] = {
      {"completed",
       RunArguments("KEY-4711"),
       kCredentials,
       kExitOk,
       {"-> GetOnboardingInfo", "Unternehmen: C-4711 Firma: V100 Müller Transporte",
        "Onboarding abgeschlossen."},
       ""},
      {"return code 1 with the hint",
       RunArguments("KEY-CODE-1"),
       kCredentials,
       kExitServiceFailure,
       {"** Fehler: 1 -> Key oder PIN falsch", "** Bitte prüfen Sie den Onboarding Key/Pin"},
       ""},
      {"another return code",
       RunArguments("KEY-CODE-7"),
       kCredentials,
       kExitServiceFailure,
       {"** Fehler: 7 -> Onboarding gesperrt"},
       ""},
      {"service fault",
       RunArguments("KEY-FAULT"),
       kCredentials,
       kExitServiceFailure,
       {"** Exception: An exception was raised on the server: Unknown onboarding entry"},
       ""},
      {"unknown key and PIN", RunArguments("KEY-NONE"), kCredentials, kExitServiceFailure, {}, ""},
      {"insert failure logged, run completed",
       RunArguments("KEY-LONG-VENDOR"),
       kCredentials,
       kExitRunWithErrors,
       {"Onboarding abgeschlossen."},
       ""},
      {"wrong password",
       RunArguments("KEY-4711"),
       "wrong-password\n" + std::string(kPin) + "\n",
       kExitLoginFailed,
       {},
       "Datenbank login nicht möglich. Bitte prüfen Sie Benuztzer/Passwort.\n"},
      {"tenant the user table does not know",
       RunArguments("KEY-4711", {"--mandant", "0002"}),
       kCredentials,
       kExitOk,
       {"Mandant: 2"},
       ""},
      {"tenant the database does not have",
       RunArguments("KEY-4711", {"--mandant", "0008"}),
       kCredentials,
       kExitUsage,
       {"Mandant: 8", "** Fehler: Mandant 8 ist in der Datenbank nicht vorhanden."},
       ""},
      {"key with a control character",
       RunArguments("KEY-4711\x1b[2J"),
       kCredentials,
       kExitUsage,
       {},
       std::string(onboarding::kKeyOrPinInvalidMessage) + "\n"},
      {"key of invalid UTF-8",
       RunArguments("KEY-\xc3"),
       kCredentials,
       kExitUsage,
       {},
       std::string(onboarding::kKeyOrPinInvalidMessage) + "\n"},
      {"PIN with a control character",
       RunArguments("KEY-4711"),
       std::string(kOperatorPassword) + "\nPin\x07\n",
       kExitUsage,
       {},
       std::string(onboarding::kKeyOrPinInvalidMessage) + "\n"},
      {"blank key",
       RunArguments("   "),
       kCredentials,
       kExitUsage,
       {},
       "Bitte tragen Sie den  Onboarding Key/Pin ein.\n"},
      {"blank PIN",
       RunArguments("KEY-4711"),
       std::string(kOperatorPassword) + "\n \n",
       kExitUsage,
       {},
       "Bitte tragen Sie den  Onboarding Key/Pin ein.\n"},
      {"no PIN on stdin",
       RunArguments("KEY-4711"),
       std::string(kOperatorPassword) + "\n",
       kExitUsage,
       {},
       "no onboarding PIN: set ZARNO_ONBOARDING_PIN"},
      {"no password at all",
       RunArguments("KEY-4711"),
       "",
       kExitUsage,
       {},
       "no password: set ZARNO_PASSWORD"},
      {"missing --database",
       {"run", "--mandant", "1", "--user", "x", "--key", "k"},
       kCredentials,
       kExitUsage,
       {},
       "option '--database' is required"},
      {"missing key",
       {"run", "--database", "XE", "--mandant", "1", "--user", "x"},
       kCredentials,
       kExitUsage,
       {},
       "no onboarding key: give --key or set ZARNO_ONBOARDING_KEY"},
      {"unknown option",
       RunArguments("KEY-4711", {"--password", "x"}),
       kCredentials,
       kExitUsage,
       {},
       "unrecognized option '--password'"},
      {"option without its value",
       RunArguments("KEY-4711", {"--user"}),
       kCredentials,
       kExitUsage,
       {},
       "option '--user' requires an argument"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = RunCli(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& line : c.outLines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << result.out;
    EXPECT_TRUE(Contains(result.err, c.errPart)) << result.err;
    if (c.status == kExitLoginFailed || (c.status == kExitUsage && c.outLines.empty())) {
      EXPECT_EQ(result.out, "");
    }
    if (c.status == kExitOk) {
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST_F(RunCommandTest, stdout_is_the_log_page_line_for_line) {
  // The log page's own sequence over the same composition, on a database of its own.
  const std::string reference = (dir_.Path() / "reference.db").string();
  MakeTenantDatabase(reference);
  std::vector<std::string> expected;
  {
    ToolEnvironment tool([&] {
      config::Settings settings = config::LoadSettings();
      settings.Databases = {{"XE", "sqlite:" + reference}};
      return settings;
    });
    onboarding::OnboardingBackend backend(
        tool.Drivers(), tool.CurrentSettingsSource(),
        onboarding::DataHubServiceFactory(tool.CurrentSettingsSource()));
    const onboarding::RunValues values{
        {"XE", "0001", "sysdba", kOperatorPassword}, "KEY-4711", kPin};
    ASSERT_TRUE(backend.DoDBLogin(values.Database));
    struct Recording : onboarding::LineSink {
      void DisplayMessage(std::string_view line) override { lines.emplace_back(line); }
      void ClearLogs() override { lines.clear(); }
      std::vector<std::string> lines;
    } log;
    onboarding::RunLogPage(
        values, [] { return std::string("DATE"); }, log,
        [&](const onboarding::RunValues& v, onboarding::LineSink& sink) {
          return backend.DoOnboaring(v, sink);
        });
    backend.LogOff();
    expected = log.lines;
  }

  const CliResult result = RunCli(RunArguments("KEY-4711"), kCredentials);
  ASSERT_EQ(result.status, kExitOk) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), expected.size()) << result.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    if (expected[i] == "Datum: DATE") {
      EXPECT_TRUE(lines[i].starts_with("Datum: ") && lines[i].size() > 7) << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
  EXPECT_EQ(lines.front(), "Datenbank: XE");
  EXPECT_EQ(lines.back(), "Bitte starten Sie ZARNO und führen die Datensynchronisation aus.");

  // The program itself with its stdout a pipe, where the log is held back and handed over in
  // blocks: every line arrives, in order, on a database of its own.
  database_ = (dir_.Path() / "piped.db").string();
  MakeTenantDatabase(database_);
  WriteSettings();
  std::vector<std::string> environment = platform::CurrentEnvironment();
  environment.push_back(std::string("ZARNO_PASSWORD=") + kOperatorPassword);
  environment.push_back(std::string("ZARNO_ONBOARDING_PIN=") + kPin);
  std::string command = "\"$0\"";
  for (const std::string& argument : RunArguments("KEY-4711")) command += " " + argument;
  command += " </dev/null | cat";
  const std::filesystem::path piped = dir_.Path() / "piped.out";
  // Without a POSIX shell (Windows) the program writes to the file itself, which holds the log
  // back the same way.
  std::vector<std::string> argv{"/bin/sh", "-c", command, ZARNO_ONBOARD_EXE};
  if (!platform::IsRunnableProgram(argv[0])) {
    argv = {ZARNO_ONBOARD_EXE};
    for (const std::string& argument : RunArguments("KEY-4711")) argv.push_back(argument);
  }
  // The tool itself, started to read its secrets from the environment.
  platform::ChildProcess child({argv, environment, piped, platform::SecretVariables::HandedOver});
  ASSERT_EQ(child.Wait(), kExitOk);
  std::ifstream pipedIn(piped, std::ios::binary);
  std::string pipedText(std::istreambuf_iterator<char>(pipedIn), {});
  const std::vector<std::string> pipedLines = OutputLines(pipedText);
  ASSERT_EQ(pipedLines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    if (!lines[i].starts_with("Datum: ")) {
      EXPECT_EQ(pipedLines[i], lines[i]);
    }
  }
}

TEST_F(RunCommandTest, second_run_finds_every_row_and_duplicates_none) {
  ASSERT_EQ(RunCli(RunArguments("KEY-4711"), kCredentials).status, kExitOk);
  const CliResult again = RunCli(RunArguments("KEY-4711"), kCredentials);
  ASSERT_EQ(again.status, kExitOk) << again.err;
  const std::vector<std::string> lines = Lines(again.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  -> Unternehmen -> Exists"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  -> E-Mail Firma -> Edit"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  -> E-Mail Firma -> Insert"), 0);
  EXPECT_EQ(Rows("SELECT Partnernummer FROM tvxcs.firmen ORDER BY Partnernummer"),
            (std::vector<std::string>{"V100", "V200"}));
}

TEST_F(RunCommandTest, pending_inserts_are_committed_when_the_session_logs_off) {
  // The vendor insert fails and no post follows, so only the log off commits the company.
  const CliResult result = RunCli(RunArguments("KEY-LONG-VENDOR"), kCredentials);
  ASSERT_EQ(result.status, kExitRunWithErrors) << result.err;
  EXPECT_TRUE(Contains(result.out, "** Exception: (InsertFirmaQuery): ")) << result.out;
  EXPECT_EQ(Rows("SELECT KENNUNGUNTERNEHMEN FROM tvxcs.unternehmen"),
            (std::vector<std::string>{"C-4711"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.optionen"), (std::vector<std::string>{"4"}));
}

TEST_F(RunCommandTest, an_error_that_stops_the_run_exits_4_without_closing_lines) {
  ASSERT_EQ(RunCli(RunArguments("KEY-4711"), kCredentials).status, kExitOk);
  // Another connection changed the e-mail company, so the run's post must write it back, and
  // holds the file's write lock, so that post cannot lock its row.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE EMailUnternehmen SET EMAILADRESSE = 'changed@example'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const CliResult result = RunCli(RunArguments("KEY-4711"), kCredentials);
  EXPECT_EQ(result.status, kExitEscaped) << result.out;
  EXPECT_TRUE(Contains(result.err, "zarno-onboard: Record is locked by another user"))
      << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "  -> E-Mail Unternehmen -> Edit");
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
}

TEST_F(RunCommandTest, secrets_and_key_come_from_the_environment) {
  environment_.Set("ZARNO_PASSWORD", kOperatorPassword);
  environment_.Set("ZARNO_ONBOARDING_PIN", kPin);
  environment_.Set("ZARNO_ONBOARDING_KEY", "KEY-4711");
  const CliResult result = RunCli({"run", "--database=XE", "--mandant=0001", "--user=sysdba"}, "");
  EXPECT_EQ(result.status, kExitOk) << result.err;
  // --key wins over the variable.
  const CliResult coded = RunCli(RunArguments("KEY-CODE-7"), "");
  EXPECT_EQ(coded.status, kExitServiceFailure) << coded.out;
}

TEST_F(RunCommandTest, settings_errors_exit_3_with_the_message) {
  WriteSettings("", 0644);  // holds secrets and others can read it
  const CliResult readable = RunCli(RunArguments("KEY-4711"), kCredentials);
  EXPECT_EQ(readable.status, kExitUsage);
  EXPECT_TRUE(Contains(readable.err, settingsFile_.string())) << readable.err;
  EXPECT_EQ(readable.out, "");

  WriteSettings("NoSuchKey=1\n");
  const CliResult malformed = RunCli(RunArguments("KEY-4711"), kCredentials);
  EXPECT_EQ(malformed.status, kExitUsage);
  EXPECT_TRUE(Contains(malformed.err, "unknown key")) << malformed.err;
}

TEST_F(RunCommandTest, unreachable_service_is_a_service_failure) {
  const std::string url = sim_->Url();
  sim_.reset();  // nothing listens on the port any more
  WriteFile(settingsFile_, "[Onboarding]\nOnboardingServiceURL=" + url + "\nServiceAPIKey=" +
                               kApiKey + "\nInternalLogonPassword=" + kInternalPassword +
                               "\n[Databases]\nXE=sqlite:" + database_ + "\n");
  const CliResult result = RunCli(RunArguments("KEY-4711"), kCredentials);
  EXPECT_EQ(result.status, kExitServiceFailure) << result.out << result.err;
  EXPECT_TRUE(Contains(result.out, "** Exception: ")) << result.out;
}

TEST_F(RunCommandTest, a_call_past_service_timeout_is_a_service_failure_naming_the_setting) {
  WriteSettings("ServiceTimeout=1\n");
  const CliResult result = RunCli(RunArguments("KEY-SLOW"), kCredentials);
  EXPECT_EQ(result.status, kExitServiceFailure) << result.out << result.err;
  EXPECT_TRUE(Contains(
      result.out, "** Exception: The service call did not end within ServiceTimeout=1 seconds"))
      << result.out;
}

TEST_F(RunCommandTest, control_characters_are_shown_as_hex_and_written_as_received) {
  const CliResult result = RunCli(RunArguments("KEY-CONTROL"), kCredentials);
  EXPECT_EQ(result.status, kExitOk) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Unternehmen: C-4711 Firma: V900 Rot\\x1B[31m\\x07\\x08\\x9B2J\\x0AForged: "
                      "line"),
            lines.end())
      << result.out;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Forged"); }),
            0);
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(Rows("select kurzname from firmen where partnernummer = 'V900'"),
            std::vector<std::string>{"Rot\x1b[31m\a\b\xc2\x9b"
                                     "2J\nForged: line"});
}

TEST_F(RunCommandTest, a_tenant_the_database_does_not_have_is_refused_before_the_service_call) {
  sim_.reset();  // a call would fail with an exception line
  for (const char* mandant : {"8", "0008", "12"}) {
    SCOPED_TRACE(mandant);
    const CliResult result = RunCli(RunArguments("KEY-4711", {"--mandant", mandant}), kCredentials);
    EXPECT_EQ(result.status, kExitUsage) << result.out << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    const int number = std::stoi(mandant);
    const std::string refusal =
        "** Fehler: Mandant " + std::to_string(number) + " ist in der Datenbank nicht vorhanden.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), 1) << result.out;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("** "); }),
              1)
        << result.out;
    EXPECT_FALSE(Contains(result.out, "-> GetOnboardingInfo")) << result.out;
    EXPECT_FALSE(Contains(result.out, "Onboarding abgeschlossen.")) << result.out;
    for (const char* table : {"unternehmen", "firmen", "optionen"})
      EXPECT_TRUE(Rows("select * from " + std::string(table)).empty()) << table;
  }
}

TEST_F(RunCommandTest, a_failed_login_names_the_database_error_below_the_login_line) {
  struct CauseCase {
    const char* name;
    std::function<void(const std::string& file)> prepare;
  };
  const CauseCase cases[] = {
      {"missing file", [](const std::string& file) { std::filesystem::remove(file); }},
      {"0-byte file", [](const std::string& file) { std::ofstream(file, std::ios::trunc); }},
      {"text file",
       [](const std::string& file) { std::ofstream(file, std::ios::trunc) << "no database\n"; }},
      {"wrong password", [](const std::string&) {}},
  };
  const std::string loginLine =
      "Datenbank login nicht möglich. Bitte prüfen Sie Benuztzer/Passwort.\n";
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(database_);
    const CliResult result =
        RunCli(RunArguments("KEY-4711"), "wrong-password\n" + std::string(kPin) + "\n");
    EXPECT_EQ(result.status, kExitLoginFailed) << result.err;
    EXPECT_EQ(result.out, "");
    ASSERT_TRUE(result.err.starts_with(loginLine)) << result.err;
    const std::vector<std::string> causeLines = Lines(result.err.substr(loginLine.size()));
    ASSERT_EQ(causeLines.size(), 1u) << result.err;
    EXPECT_TRUE(causeLines.front().starts_with("zarno-onboard: ")) << result.err;
    EXPECT_GT(causeLines.front().size(), std::string("zarno-onboard: ").size()) << result.err;
    for (const char* secret : {"wrong-password", kInternalPassword, kPin})
      EXPECT_FALSE(Contains(result.err, secret)) << result.err;
  }
}

TEST_F(RunCommandTest, the_flushes_of_the_run_reach_stdout_through_the_whole_chain) {
  // Into a pipe or a file the lines are held back; the run's flushes must still arrive.
  LimitedOutput output;
  const CliResult result = RunCliOn(output, RunArguments("KEY-4711"), kCredentials);
  ASSERT_EQ(result.status, kExitOk) << result.err;
  const auto flushedAfter = [&](const std::string& line) {
    return std::any_of(output.atFlushes.begin(), output.atFlushes.end(),
                       [&](const std::string& taken) { return taken.ends_with(line + "\n"); });
  };
  EXPECT_TRUE(flushedAfter("-> GetOnboardingInfo")) << "before the service call";
  // The option rows write no lines: the last vendor's line stands right before the commit.
  EXPECT_TRUE(flushedAfter("  -> E-Mail Firma -> Insert")) << "before the commit";
}

TEST_F(RunCommandTest, a_run_log_that_cannot_be_written_stops_the_run) {
  // The whole log of a run on the insert path, then of one on the edit path.
  LimitedOutput inserts, edits;
  ASSERT_EQ(RunCliOn(inserts, RunArguments("KEY-4711"), kCredentials).status, kExitOk);
  ASSERT_EQ(RunCliOn(edits, RunArguments("KEY-4711"), kCredentials).status, kExitOk);
  struct WriteFailure {
    const char* name;
    bool editPath;        // the rows exist, and the post of the e-mail row changes it
    std::string failsAt;  // stdout takes everything before the last line that starts so
    int status;
    std::size_t requests;    // calls of the service
    const char* vendorRows;  // COUNT(*) of firmen afterwards
    std::string errPart;
  };
  const std::string failed = "zarno-onboard: cannot write the run log to stdout\n";
  const std::string committed =
      "zarno-onboard: rows were committed, but the run log on stdout is incomplete; the ";
  const WriteFailure cases[] = {
      {"before the service call", false, "-> GetOnboardingInfo\n", kExitEscaped, 0, "0", failed},
      // What is pending rolls back: the inserts are never committed.
      {"before the commit", false, "  -> E-Mail Firma -> Insert\n", kExitEscaped, 1, "0", failed},
      {"in the closing lines, after the commit", false, "Onboarding abgeschlossen.\n",
       kExitCommittedIncomplete, 1, "2",
       committed + "8 committed rows:\n" +
           "    Entry 1  UNTERNEHMEN  insert  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711\n"},
      {"before the commit, after a post committed", true, "  -> E-Mail Firma -> Edit\n",
       kExitCommittedIncomplete, 1, "2",
       committed + "1 committed rows:\n" +
           "    Entry 1  EMAILUNTERNEHMEN  update  MANDANT=1, KENNUNGUNTERNEHMEN=C-4711\n"},
  };
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(database_);
    MakeTenantDatabase(database_);
    if (c.editPath) {
      ASSERT_EQ(RunCli(RunArguments("KEY-4711"), kCredentials).status, kExitOk);
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(database_.c_str(), &raw), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(raw, "UPDATE EMailUnternehmen SET EMAILADRESSE = 'changed@example'",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(raw);
    }
    const std::string& log = c.editPath ? edits.taken : inserts.taken;
    const std::size_t limit = log.rfind(c.failsAt);
    ASSERT_NE(limit, std::string::npos);
    LimitedOutput output(limit);
    const std::size_t requestsBefore = sim_->Server().RequestCount();
    const CliResult result = RunCliOn(output, RunArguments("KEY-4711"), kCredentials);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(Contains(result.err, c.errPart)) << result.err;
    EXPECT_EQ(sim_->Server().RequestCount() - requestsBefore, c.requests);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.firmen"), std::vector<std::string>{c.vendorRows});
  }
}

TEST_F(RunCommandTest, the_program_with_stdout_full_or_closed_stops_the_run) {
  // Through a POSIX shell, which can close stdout or put it on /dev/full for the program.
  if (!platform::IsRunnableProgram("/bin/sh") || !std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no POSIX shell and /dev/full on this system";
  std::vector<std::string> environment = platform::CurrentEnvironment();
  environment.push_back(std::string("ZARNO_PASSWORD=") + kOperatorPassword);
  environment.push_back(std::string("ZARNO_ONBOARDING_PIN=") + kPin);
  std::string command = "\"$0\"";
  for (const std::string& argument : RunArguments("KEY-4711")) command += " " + argument;
  for (const char* redirection : {" >/dev/full", " >&-"}) {
    SCOPED_TRACE(redirection);
    std::filesystem::remove(database_);
    MakeTenantDatabase(database_);
    const std::filesystem::path err = dir_.Path() / "err.txt";
    std::filesystem::remove(err);
    platform::ChildProcess child(
        {{"/bin/sh", "-c", "exec " + command + redirection + " </dev/null 2>\"$1\"",
          ZARNO_ONBOARD_EXE, err.string()},
         environment,
         dir_.Path() / "out.txt",
         platform::SecretVariables::HandedOver});
    EXPECT_EQ(child.Wait(), kExitEscaped);
    std::ifstream errIn(err, std::ios::binary);
    const std::string errText(std::istreambuf_iterator<char>(errIn), {});
    EXPECT_TRUE(Contains(errText, "zarno-onboard: cannot write the run log to stdout")) << errText;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tvxcs.firmen"), std::vector<std::string>{"0"});
  }
}

}  // namespace
}  // namespace zarno::cli::testing
