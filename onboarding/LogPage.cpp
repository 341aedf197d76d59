#include "onboarding/LogPage.h"

#include "base/ControlCharacters.h"
#include "base/Trim.h"
#include "base/tvxstr.h"
#include "onboarding/RunLogTexts.h"

namespace zarno::onboarding {

namespace {

// The run log as both front ends show it: text from the service, the database or the command
// line may hold control characters (a terminal would obey them, a line break would forge a
// line), so every line is shown with them as \xHH; and a line longer than kShownTextBytes (a
// fault text of megabytes) is cut there, with its length said. The database gets the values as
// received.
class ShownLineSink : public ForwardingLineSink {
 public:
  using ForwardingLineSink::ForwardingLineSink;
  void DisplayMessage(std::string_view Line) override {
    const std::size_t shown = base::ShownLength(Line);
    std::string line = base::EscapeControlCharacters(Line.substr(0, shown));
    if (shown < Line.size())
      line += base::TVXFormat(kCutLineNoteFormat, {std::to_string(Line.size())});
    Target().DisplayMessage(line);
  }
};

void WriteHeaderLines(const RunValues& values, const DateTimeText& now, LineSink& log) {
  const DatabasePageValues& database = values.Database;
  log.DisplayMessage(base::TVXFormat(kDatenbankLineFormat, {database.Datenbank}));
  log.DisplayMessage(base::TVXFormat(kTenantLineFormat, {base::value(database.Mandant)}));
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
  ShownLineSink shown(log);
  shown.ClearLogs();
  WriteHeaderLines(values, now, shown);
  const bool completed = run(values, shown);
  WriteClosingLines(completed, shown);
  return completed ? LogPageOutcome::RunCompleted : LogPageOutcome::RunFailed;
}

}  // namespace zarno::onboarding
