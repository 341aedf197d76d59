#include "onboarding/LogPage.h"

#include "base/tvxstr.h"

namespace tvx::onboarding {

namespace {

void WriteHeaderLines(const RunValues& values, const DateTimeText& now, LineSink& log) {
  const DatabasePageValues& database = values.Database;
  log.DisplayMessage(base::TVXFormat("Datenbank: %s", {database.Datenbank}));
  log.DisplayMessage(base::TVXFormat("Mandant: %d", {base::value(database.Mandant)}));
  log.DisplayMessage(base::TVXFormat("Benutzer-ID: %s", {database.BenutzerID}));
  log.DisplayMessage(base::TVXFormat("Datum: %s", {now()}));
  log.DisplayMessage("");
  log.DisplayMessage("");
  log.DisplayMessage(base::TVXFormat("Start Onboarding Prozess", {}));
  log.DisplayMessage("");
  log.DisplayMessage("");
}

void WriteClosingLines(bool completed, LineSink& log) {
  if (completed) {
    log.DisplayMessage("");
    log.DisplayMessage("");
    log.DisplayMessage("Onboarding abgeschlossen.");
  }
  log.DisplayMessage("");
  log.DisplayMessage("");
  log.DisplayMessage("Bitte starten Sie ZARNO und f\xC3\xBChren die Datensynchronisation aus.");
}

}  // namespace

bool KeyAndPinPresent(const RunValues& values) {
  return !base::Trim(values.OnboardingKey).empty() && !base::Trim(values.OnboardingPIN).empty();
}

LogPageOutcome RunLogPage(const RunValues& values, const DateTimeText& now, LineSink& log,
                          const OnboardingRun& run) {
  if (!KeyAndPinPresent(values)) return LogPageOutcome::KeyOrPinMissing;
  log.ClearLogs();
  WriteHeaderLines(values, now, log);
  const bool completed = run(values, log);
  WriteClosingLines(completed, log);
  return completed ? LogPageOutcome::RunCompleted : LogPageOutcome::RunFailed;
}

}  // namespace tvx::onboarding
