// zarno-onboard run: the database login and the onboarding run, with the run log on stdout.
#include <exception>
#include <optional>
#include <ostream>
#include <string_view>

#include "base/tvxstr.h"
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
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/TerminationSignals.h"

namespace tvx::cli {
namespace {

void PrintError(Streams& streams, std::string_view message) {
  streams.err << "zarno-onboard: " << Shown(message) << '\n';
}

// Hands every line on and tells the change record, which follows the run's entries by them.
class RecordingLog : public onboarding::LineSink {
 public:
  RecordingLog(onboarding::LineSink& log, onboarding::ChangeRecord& record)
      : log_(log), record_(record) {}
  void DisplayMessage(std::string_view Line) override {
    record_.LogLine(Line);
    log_.DisplayMessage(Line);
  }
  void ClearLogs() override { log_.ClearLogs(); }
  void Idle() override { log_.Idle(); }
  void Flush() override { log_.Flush(); }

 private:
  onboarding::LineSink& log_;
  onboarding::ChangeRecord& record_;
};

int LoginAndRun(const onboarding::RunValues& values, onboarding::OnboardingBackend& backend,
                Streams& streams, onboarding::ChangeRecord& record, bool preview) {
  if (!backend.DoDBLogin(values.Database)) {
    streams.err << onboarding::kLoginFailedMessage << '\n';
    // The wizard's box stops at the line above; a command line also says what the database said.
    if (!backend.LastLogin().databaseError.empty())
      PrintError(streams, backend.LastLogin().databaseError);
    return kExitLoginFailed;
  }
  if (preview) streams.out << kPreviewLine << '\n' << std::flush;
  const bool terminal = platform::IsTerminal(platform::StandardStream::Output);
  RunLog log(streams.out, terminal);
  // The signal the log holds back also stops a database statement that does not end, so that
  // the run ends as at any other step.
  std::optional<platform::TerminationWatch> stopStatement;
  if (!terminal) stopStatement.emplace([&backend] { backend.Session().Session().Interrupt(); });
  const onboarding::LogPageOutcome outcome = onboarding::RunLogPage(
      values, onboarding::CurrentLocalDateTimeText, log,
      [&backend, &record](const onboarding::RunValues& runValues, onboarding::LineSink& sink) {
        RecordingLog recording(sink, record);
        return backend.DoOnboaring(runValues, recording);
      });
  switch (outcome) {
    case onboarding::LogPageOutcome::KeyOrPinMissing:
    case onboarding::LogPageOutcome::KeyOrPinInvalid:
      log.Flush();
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
  // Made before the login, so that a report that cannot be written costs nothing.
  std::optional<RunReport> report;
  if (options.report) {
    report.emplace(*options.report, options.force, values, options.mode);
    try {
      report->Create();
    } catch (const std::exception& error) {
      PrintError(streams, error.what());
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
  if (preview || report) session.SetChangeRecorder(&record);
  const auto completeReport = [&](int exitStatus, bool declined) {
    if (!report) return exitStatus;
    try {
      report->Complete(record.Changes(), OutcomeOf(exitStatus, declined), exitStatus);
    } catch (const std::exception& error) {
      PrintError(streams, error.what());
      return kExitEscaped;
    }
    return exitStatus;
  };
  int status = kExitOk;
  bool declined = false;
  bool stopped = false;  // an error ended the run before its end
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
  if (session.Connected() && options.mode == RunMode::DryRun) {
    streams.out << '\n'
                << onboarding::ChangeTable(record.Changes(),
                                           stopped ? onboarding::PreviewEnd::Stopped
                                                   : onboarding::PreviewEnd::Completed)
                << std::flush;
  }
  // Makes what the run left pending permanent; a commit that fails here loses it, so it counts.
  try {
    backend.LogOff();
  } catch (const std::exception& error) {
    PrintError(streams, std::string("log off failed: ") + error.what());
    return completeReport(kExitEscaped, declined);
  }
  return completeReport(status, declined);
}

Command RunCommand() {
  return {
      "run",
      "run --database ALIAS --mandant N --user ID [--key KEY] [--dry-run | --confirm]\n"
      "      [--report FILE [--force]]",
      "log on and run the onboarding; the run log goes to stdout. The key comes from --key\n"
      "      or ZARNO_ONBOARDING_KEY, the password from ZARNO_PASSWORD or the first line of\n"
      "      stdin, the PIN from ZARNO_ONBOARDING_PIN or the next line. Exit status: 0 done,\n"
      "      1 service failure or refused reply, 2 login failed, 3 usage or settings error or\n"
      "      a tenant the database does not have, 4 an error stopped the run, 5 done with\n"
      "      \"** \" error lines. --dry-run runs in one transaction rolled back at the end and\n"
      "      prints what would change; --confirm asks before it commits; --report FILE writes\n"
      "      a JSON record of the changes",
      RunHandler};
}

}  // namespace tvx::cli
