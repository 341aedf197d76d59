#include "onboarding/LogPage.h"

#include "base/ControlCharacters.h"
#include "base/tvxstr.h"
#include "onboarding/RunLogTexts.h"

namespace tvx::onboarding {

namespace {

void WriteHeaderLines(const RunValues& values, const DateTimeText& now, LineSink& log) {
  const DatabasePageValues& database = values.Database;
  log.DisplayMessage(base::TVXFormat(kDatenbankLineFormat, {database.Datenbank}));
  log.DisplayMessage(base::TVXFormat(kMandantLineFormat, {base::value(database.Mandant)}));
  log.DisplayMessage(base::TVXFormat(kBenutzerIdLineFormat, {database.BenutzerID}));
  log.DisplayMessage(base::TVXFormat(kDatumLineFormat, {now()}));
  log.DisplayMessage("");
  log.DisplayMessage("");
  log.DisplayMessage(base::TVXFormat(kStartLine, {}));
  log.DisplayMessage("");
  log.DisplayMessage("");
}

void WriteClosingLines(bool completed, LineSink& log) {
  if (completed) {
    log.DisplayMessage("");
    log.DisplayMessage("");
    log.DisplayMessage(kCompletedLine);
  }
  log.DisplayMessage("");
  log.DisplayMessage("");
  log.DisplayMessage(kStartZarnoLine);
}

}  // namespace

bool KeyAndPinPresent(const RunValues& values) {
  return !base::Trim(values.OnboardingKey).empty() && !base::Trim(values.OnboardingPIN).empty();
}

std::optional<LogPageOutcome> KeyAndPinRefusal(const RunValues& values) {
  if (!KeyAndPinPresent(values)) return LogPageOutcome::KeyOrPinMissing;
  if (!base::IsPrintableUtf8(values.OnboardingKey) || !base::IsPrintableUtf8(values.OnboardingPIN))
    return LogPageOutcome::KeyOrPinInvalid;
  return std::nullopt;
}

std::optional<std::string_view> NotStartedMessage(LogPageOutcome outcome) {
  switch (outcome) {
    case LogPageOutcome::KeyOrPinMissing:
      return kKeyOrPinMissingMessage;
    case LogPageOutcome::KeyOrPinInvalid:
      return kKeyOrPinInvalidMessage;
    case LogPageOutcome::RunFailed:
    case LogPageOutcome::RunCompleted:
      break;
  }
  return std::nullopt;
}

LogPageOutcome RunLogPage(const RunValues& values, const DateTimeText& now, LineSink& log,
                          const OnboardingRun& run) {
  if (const std::optional<LogPageOutcome> refusal = KeyAndPinRefusal(values)) return *refusal;
  log.ClearLogs();
  WriteHeaderLines(values, now, log);
  const bool completed = run(values, log);
  WriteClosingLines(completed, log);
  return completed ? LogPageOutcome::RunCompleted : LogPageOutcome::RunFailed;
}

}  // namespace tvx::onboarding
