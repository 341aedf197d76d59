// zarno-onboard run: the database login and the onboarding run, with the run log on stdout.
#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "base/Trim.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RunLog.h"
#include "cli/RunPreview.h"
#include "cli/ToolEnvironment.h"
#include "config/Settings.h"
#include "db/OracleSession.h"
#include "onboarding/ChangeRecord.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/LocalDateTime.h"
#include "onboarding/LogPage.h"
#include "onboarding/OnboardingBackend.h"
#include "onboarding/RunLogTexts.h"
#include "onboarding/RunRecord.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/PrivateFiles.h"
#include "platform/TerminationSignals.h"

namespace zarno::cli {
namespace {

void PrintError(Streams& streams, std::string_view message) {
  streams.err << "zarno-onboard: " << Shown(message) << '\n';
}

int LoginAndRun(const onboarding::RunValues& values, onboarding::OnboardingBackend& backend,
                Streams& streams, onboarding::ChangeRecord& record, bool preview) {
  if (!backend.DoDBLogin(values.Database)) {
    streams.err << onboarding::kLoginFailedMessage << '\n';
    // The wizard's box stops at the line above; a command line also says what the database said.
    if (!backend.LastLogin().databaseError.empty())
      PrintError(streams, backend.LastLogin().databaseError);
    return kExitLoginFailed;
  }
  if (preview) {
    errno = 0;
    streams.out << kPreviewLine << '\n' << std::flush;
    ThrowIfWriteFailed(streams.out);
  }
  const bool terminal = platform::IsTerminal(platform::StandardStream::Output);
  RunLog log(streams.out, terminal);
  // The signal the log holds back also stops a database statement that does not end, so that
  // the run ends as at any other step.
  std::optional<platform::TerminationWatch> stopStatement;
  if (!terminal) stopStatement.emplace([&backend] { backend.Session().Session().Interrupt(); });
  const onboarding::LogPageOutcome outcome = onboarding::RunLogPage(
      values, onboarding::CurrentLocalDateTimeText, log,
      [&backend, &record](const onboarding::RunValues& runValues, onboarding::LineSink& sink) {
        onboarding::ChangeRecordLog recording(sink, record);
        return backend.DoOnboaring(runValues, recording);
      });
  // The closing lines too must have arrived before the run counts as done.
  log.Flush();
  switch (outcome) {
    case onboarding::LogPageOutcome::KeyOrPinMissing:
    case onboarding::LogPageOutcome::KeyOrPinInvalid:
      streams.err << *onboarding::NotStartedMessage(outcome) << '\n';
      return kExitUsage;
    case onboarding::LogPageOutcome::RunFailed:
      // A tenant that does not exist is a wrong command line, not a failure of the service.
      return backend.LastLogin().tenantFound ? kExitServiceFailure : kExitUsage;
    case onboarding::LogPageOutcome::RunCompleted:
      break;
  }
  return log.WroteErrorLines() ? kExitRunWithErrors : kExitOk;
}

int RunHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {
      {"database", true}, {"mandant", true},  {"user", true},   {"key", true},
      {"dry-run", false}, {"confirm", false}, {"report", true}, {"force", false}};
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ExpectPositionalCount(parsed, 0, 0);
  const auto required = [&parsed](std::string_view name) {
    auto value = parsed.Value(name);
    if (!value) throw UsageError("option '--" + std::string(name) + "' is required");
    return *value;
  };
  onboarding::RunValues values;
  values.Database.Datenbank = required("database");
  values.Database.Mandant = required("mandant");
  values.Database.BenutzerID = required("user");
  auto key = parsed.Value("key");
  if (!key) key = platform::EnvironmentValue(kKeyVariable);
  if (!key) throw UsageError(std::string("no onboarding key: give --key or set ") + kKeyVariable);
  values.OnboardingKey = *key;
  RunOptions options;
  if (parsed.Flag("dry-run") && parsed.Flag("confirm"))
    throw UsageError("give --dry-run or --confirm, not both");
  if (parsed.Flag("dry-run")) options.mode = RunMode::DryRun;
  if (parsed.Flag("confirm")) options.mode = RunMode::Confirm;
  if (auto report = parsed.Value("report")) {
    if (report->empty()) throw UsageError("option '--report' needs a file name");
    options.report = *report;
  }
  options.force = parsed.Flag("force");
  if (options.force && !options.report) throw UsageError("--force applies to --report only");
  SecretInput secrets(streams.in);
  values.Database.Passwort = secrets.Read(kPasswordVariable, "password");
  values.OnboardingPIN = secrets.Read(kPinVariable, "onboarding PIN");

  options.confirm = TerminalConfirmation(streams);

  ToolEnvironment tool;
  return RunOnboarding(values, tool, streams, options);
}

// What a forced report must not replace: the settings file, and the database file the alias
// names with the files the database keeps beside it.
std::vector<FileOfTheRun> FilesOfTheRun(ToolEnvironment& tool, const std::string& alias) {
  std::vector<FileOfTheRun> files;
  try {
    const config::Settings settings = tool.CurrentSettings();
    if (!settings.SourceFile.empty()) files.push_back({settings.SourceFile, "the settings file"});
    if (const auto database = settings.EmbeddedDatabaseFile(alias)) {
      const std::string what = "the database of alias " + alias;
      files.push_back({*database, what});
      for (const char* companion : {"-wal", "-shm", "-journal"})
        files.push_back({*database + companion, "a file of " + what});
    }
  } catch (const std::exception&) {
    // The login says what is wrong with the settings; the file they come from is kept anyway.
    const std::string file = config::FindSettingsFile();
    if (!file.empty()) files.push_back({file, "the settings file"});
  }
  return files;
}

// Says that rows were committed although the run log or the record (`recordFile`, when not
// empty) is incomplete, and names those rows.
void PrintCommittedRows(Streams& streams, const onboarding::ChangeRecord& record,
                        bool logIncomplete, const std::filesystem::path& recordFile) {
  std::string what;
  if (logIncomplete) what = "the run log on stdout";
  if (!recordFile.empty()) {
    what += what.empty() ? "" : " and ";
    what += "the record " + recordFile.string();
  }
  const std::vector<std::string> rows = CommittedRowLines(record.Changes());
  PrintError(streams, "rows were committed, but " + what +
                          (logIncomplete && !recordFile.empty() ? " are" : " is") +
                          " incomplete; the " + std::to_string(rows.size()) + " committed rows:");
  for (const std::string& row : rows) streams.err << "    " << row << '\n';
}

// Asks whether a confirmed preview is committed; true only for "y".
bool Confirmed(const RunOptions& options, const onboarding::ChangeRecord& record,
               Streams& streams) {
  const std::optional<std::string> answer =
      options.confirm ? options.confirm(onboarding::ChangeTable(record.Changes()) +
                                        std::string(kConfirmQuestion))
                      : std::nullopt;
  if (!answer) {
    PrintError(streams, "no terminal to confirm the changes on; nothing was committed");
    return false;
  }
  std::string typed = base::Trim(*answer);
  if (typed == "y" || typed == "Y") return true;
  PrintError(streams, "not confirmed; nothing was committed");
  return false;
}

}  // namespace

int RunOnboarding(const onboarding::RunValues& values, ToolEnvironment& tool, Streams& streams,
                  const RunOptions& options) {
  // Checked before the login, so that a run that cannot start leaves the database alone.
  if (const auto refusal = onboarding::KeyAndPinRefusal(values)) {
    streams.err << *onboarding::NotStartedMessage(*refusal) << '\n';
    return kExitUsage;
  }
  // The record and the report are made before the login, so that a run that could leave no
  // record costs nothing.
  const onboarding::RunRecord runRecord(values.Database, options.mode);
  std::optional<std::filesystem::path> recordFile;
  try {
    recordFile = onboarding::BeginRecord(tool.CurrentSettings(), runRecord);
  } catch (const std::exception& error) {
    PrintError(streams, error.what());
    return kExitUsage;
  }
  std::optional<RunReport> report;
  if (options.report) {
    report.emplace(*options.report, options.force);
    try {
      report->Create(runRecord.IncompleteDocument(),
                     options.force ? FilesOfTheRun(tool, values.Database.Datenbank)
                                   : std::vector<FileOfTheRun>{});
    } catch (const std::exception& error) {
      PrintError(streams, error.what());
      // The run did not start, and its record says so.
      if (recordFile) {
        try {
          platform::ReplacePrivateFile(
              *recordFile,
              runRecord.FinishedDocument({}, OutcomeOf(kExitUsage, false), kExitUsage));
        } catch (const std::exception& failure) {
          PrintError(streams, failure.what());
        }
      }
      return kExitUsage;
    }
  }
  onboarding::OnboardingBackend backend(
      tool.Drivers(), tool.CurrentSettingsSource(),
      onboarding::DataHubServiceFactory(tool.CurrentSettingsSource()));
  const bool preview = options.mode != RunMode::Run;
  onboarding::ChangeRecord record;
  db::OracleSession& session = backend.Session().Session();
  if (preview) session.SetCommitMode(db::CommitMode::Preview);
  // Also without a report: a run whose log fails must name the rows it committed.
  session.SetChangeRecorder(&record);
  int status = kExitOk;
  bool declined = false;
  bool stopped = false;  // an error ended the run before its end
  bool logIncomplete = false;
  const auto stopForTheLog = [&](const std::exception& error) {
    PrintError(streams, error.what());
    logIncomplete = true;
    status = kExitEscaped;
    // The run stops as at any error; what it left pending is not made permanent unseen.
    if (session.Connected()) session.SetCommitMode(db::CommitMode::Preview);
  };
  try {
    status = LoginAndRun(values, backend, streams, record, preview);
    // Only a run that completed is offered for commit; any other ends as a dry run does.
    if (session.Connected() && options.mode == RunMode::Confirm &&
        (status == kExitOk || status == kExitRunWithErrors)) {
      if (Confirmed(options, record, streams)) {
        session.SetCommitMode(db::CommitMode::Normal);
      } else {
        declined = true;
        status = kExitServiceFailure;
      }
    }
  } catch (const RunLogWriteError& error) {
    stopForTheLog(error);
  } catch (const config::SettingsError& error) {
    PrintError(streams, error.what());
    status = kExitUsage;
    stopped = true;
  } catch (const std::exception& error) {
    PrintError(streams, error.what());
    status = kExitEscaped;
    stopped = true;
  }
  // Also after an error that stopped the run: what it had written until then.
  if (session.Connected() && options.mode == RunMode::DryRun && !logIncomplete) {
    errno = 0;
    streams.out << '\n'
                << onboarding::ChangeTable(record.Changes(),
                                           stopped ? onboarding::PreviewEnd::Stopped
                                                   : onboarding::PreviewEnd::Completed)
                << std::flush;
    try {
      ThrowIfWriteFailed(streams.out);
    } catch (const RunLogWriteError& error) {
      stopForTheLog(error);
    }
  }
  // Makes what the run left pending permanent; a commit that fails here loses it, so it counts.
  try {
    backend.LogOff();
  } catch (const std::exception& error) {
    PrintError(streams, std::string("log off failed: ") + error.what());
    status = kExitEscaped;
  }
  const bool committed = AnyCommitted(record.Changes());
  if (logIncomplete && committed) status = kExitCommittedIncomplete;
  // The same document in the records folder and in the report.
  std::filesystem::path incompleteFile;
  const std::string document =
      runRecord.FinishedDocument(record.Changes(), OutcomeOf(status, declined), status);
  const auto complete = [&](const std::filesystem::path& file, auto write) {
    try {
      write();
    } catch (const std::exception& error) {
      PrintError(streams, error.what());
      if (incompleteFile.empty()) incompleteFile = file;
      status = committed ? kExitCommittedIncomplete : kExitEscaped;
    }
  };
  if (recordFile)
    complete(*recordFile, [&] { platform::ReplacePrivateFile(*recordFile, document); });
  if (report) complete(report->File(), [&] { report->Complete(document); });
  if (status == kExitCommittedIncomplete)
    PrintCommittedRows(streams, record, logIncomplete, incompleteFile);
  return status;
}

Command RunCommand() {
  return {"run",
          "run --database ALIAS --mandant N --user ID [--key KEY] [--dry-run | --confirm]\n"
          "      [--report FILE [--force]]",
          "log on and run the onboarding; the run log goes to stdout. The key comes from --key\n"
          "      or ZARNO_ONBOARDING_KEY, the password from ZARNO_PASSWORD or the first line of\n"
          "      stdin, the PIN from ZARNO_ONBOARDING_PIN or the next line. Exit status: 0 done,\n"
          "      1 service failure or refused reply, 2 login failed, 3 usage or settings error or\n"
          "      a tenant the database does not have or a record that cannot be made, 4 an error\n"
          "      stopped the run, 5 done with \"** \" error lines, 6 rows committed but the run\n"
          "      log or the record incomplete. --dry-run runs in one transaction rolled back at\n"
          "      the end and prints what would change; --confirm asks before it commits; --report\n"
          "      FILE writes the run's JSON record there too (every run leaves one in the records\n"
          "      folder: see runs)",
          RunHandler};
}

}  // namespace zarno::cli
