#include "onboarding/LogPage.h"

#include "config/tvxstr.h"

namespace tvx::onboarding {

namespace {

void WriteHeaderLines(const RunValues& values, const DateTimeText& now, LineSink& log) {
  const DatabasePageValues& database = values.Database;
  log.DisplayMessage(TVXFormat("Datenbank: %s", {database.Datenbank}));
  log.DisplayMessage(TVXFormat("Mandant: %d", {value(database.Mandant)}));
  log.DisplayMessage(TVXFormat("Benutzer-ID: %s", {database.BenutzerID}));
  log.DisplayMessage(TVXFormat("Datum: %s", {now()}));
  log.DisplayMessage("");
  log.DisplayMessage("");
  log.DisplayMessage(TVXFormat("Start Onboarding Prozess", {}));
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
  return !Trim(values.OnboardingKey).empty() && !Trim(values.OnboardingPIN).empty();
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
