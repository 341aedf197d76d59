// zarno-onboard run: the database login and the onboarding run, with the run log on stdout.
#include <exception>
#include <ostream>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RunLog.h"
#include "cli/ToolEnvironment.h"
#include "config/Settings.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/LocalDateTime.h"
#include "onboarding/LogPage.h"
#include "onboarding/OnboardingBackend.h"
#include "onboarding/RunLogTexts.h"
#include "platform/Console.h"
#include "platform/Environment.h"

namespace tvx::cli {
namespace {

void PrintError(Streams& streams, std::string_view message) {
  streams.err << "zarno-onboard: " << message << '\n';
}

int LoginAndRun(const onboarding::RunValues& values, onboarding::OnboardingBackend& backend,
                Streams& streams) {
  if (!backend.DoDBLogin(values.Database)) {
    streams.err << onboarding::kLoginFailedMessage << '\n';
    return kExitLoginFailed;
  }
  RunLog log(streams.out, platform::IsTerminal(platform::StandardStream::Output));
  const onboarding::LogPageOutcome outcome = onboarding::RunLogPage(
      values, onboarding::CurrentLocalDateTimeText, log,
      [&backend](const onboarding::RunValues& runValues, onboarding::LineSink& sink) {
        return backend.DoOnboaring(runValues, sink);
      });
  switch (outcome) {
    case onboarding::LogPageOutcome::KeyOrPinMissing:
      log.Flush();
      streams.err << onboarding::kKeyOrPinMissingMessage << '\n';
      return kExitUsage;
    case onboarding::LogPageOutcome::RunFailed:
      return kExitServiceFailure;
    case onboarding::LogPageOutcome::RunCompleted:
      break;
  }
  return log.WroteErrorLines() ? kExitRunWithErrors : kExitOk;
}

int RunHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {
      {"database", true}, {"mandant", true}, {"user", true}, {"key", true}};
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
  SecretInput secrets(streams.in);
  values.Database.Passwort = secrets.Read(kPasswordVariable, "password");
  values.OnboardingPIN = secrets.Read(kPinVariable, "onboarding PIN");

  ToolEnvironment tool;
  return RunOnboarding(values, tool, streams);
}

}  // namespace

int RunOnboarding(const onboarding::RunValues& values, ToolEnvironment& tool, Streams& streams) {
  // Checked before the login, so that a run that cannot start leaves the database alone.
  if (!onboarding::KeyAndPinPresent(values)) {
    streams.err << onboarding::kKeyOrPinMissingMessage << '\n';
    return kExitUsage;
  }
  onboarding::OnboardingBackend backend(
      tool.Drivers(), tool.CurrentSettingsSource(),
      onboarding::DataHubServiceFactory(tool.CurrentSettingsSource()));
  int status = kExitOk;
  try {
    status = LoginAndRun(values, backend, streams);
  } catch (const config::SettingsError& error) {
    PrintError(streams, error.what());
    status = kExitUsage;
  } catch (const std::exception& error) {
    PrintError(streams, error.what());
    status = kExitEscaped;
  }
  // Makes what the run left pending permanent; a commit that fails here loses it, so it counts.
  try {
    backend.LogOff();
  } catch (const std::exception& error) {
    PrintError(streams, std::string("log off failed: ") + error.what());
    return kExitEscaped;
  }
  return status;
}

Command RunCommand() {
  return {"run", "run --database ALIAS --mandant N --user ID [--key KEY]",
          "log on and run the onboarding; the run log goes to stdout. The key comes from --key\n"
          "      or ZARNO_ONBOARDING_KEY, the password from ZARNO_PASSWORD or the first line of\n"
          "      stdin, the PIN from ZARNO_ONBOARDING_PIN or the next line. Exit status: 0 done,\n"
          "      1 service failure or refused reply, 2 login failed, 3 usage or settings error,\n"
          "      4 an error stopped the run, 5 done with \"** \" error lines",
          RunHandler};
}

}  // namespace tvx::cli
