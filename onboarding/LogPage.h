// The log page's sequence, shared by the wizard and the command line so both write the same
// run log line for line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "onboarding/WizardBackend.h"

namespace zarno::onboarding {

// The current local date and time as the "Datum: " line shows it.
using DateTimeText = std::function<std::string()>;

// The onboarding run the log page starts (WizardBackend::DoOnboaring).
using OnboardingRun = std::function<bool(const RunValues&, LineSink&)>;

enum class LogPageOutcome {
  KeyOrPinMissing,  // nothing was written and the run was not started
  KeyOrPinInvalid,  // the same: a control character or invalid UTF-8 in the key or the PIN
  RunFailed,        // the run returned false: no "Onboarding abgeschlossen."
  RunCompleted,     // the run returned true
};

// True when the key and the PIN both hold something besides blanks and control characters.
bool KeyAndPinPresent(const RunValues& values);

// Why the key and the PIN cannot be sent: missing, or holding a control character or invalid
// UTF-8 (which would make the request ill-formed); none when they can.
std::optional<LogPageOutcome> KeyAndPinRefusal(const RunValues& values);

// The box text of an outcome that did not start the run; none for the other outcomes.
std::optional<std::string_view> NotStartedMessage(LogPageOutcome outcome);

// Checks key and PIN; then empties the log, writes the header lines, calls run and writes the
// closing lines. An error that leaves run leaves this function too, without closing lines.
LogPageOutcome RunLogPage(const RunValues& values, const DateTimeText& now, LineSink& log,
                          const OnboardingRun& run);

}  // namespace zarno::onboarding
