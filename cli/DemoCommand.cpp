// zarno-onboard demo: the main job on a fresh machine, end to end, against the embedded
// default: the demo tenant database, certificates, the DataHUB simulator and its settings, then
// the wizard (with a display) or the same run as `run` (without one).
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RunPreview.h"
#include "cli/ToolEnvironment.h"
#include "config/Settings.h"
#include "config/SettingsFolders.h"
#include "demo/DemoRun.h"
#include "platform/Process.h"
#include "web/GatewayOptions.h"
#include "web/WebGateway.h"

namespace zarno::cli {
namespace {

// The demo's gateway on loopback with one session; it serves until that session and every other
// one asked for meanwhile have ended, or until SIGTERM or Ctrl+C.
int ServeDemoSession(const ParsedArguments& parsed, const std::string& settingsFile,
                     platform::EndRequests& endRequests, std::ostream& out) {
  web::GatewayOptions options;
  try {
    web::ApplyWebSettings(config::LoadSettingsFile(settingsFile), options);
    ApplyServeOptions(parsed, options);
    web::CompleteOptions(options);
  } catch (const web::GatewayOptionsError& error) {
    throw UsageError(error.what());
  }
  options.settingsFile = settingsFile;
  options.report = [&out](const std::string& line) { out << line << std::endl; };
  web::WebGateway gateway(std::move(options));
  const std::string link = gateway.NewSession();
  out << "Open this link in a browser (it is the key to the session; Ende in the wizard or\n"
      << "Ctrl+C here ends the demo):\n\n  " << link << "\n\n";
  out.flush();
  gateway.Serve([&] {
    return endRequests.CameWithin(std::chrono::milliseconds(0)) || gateway.SessionCount() == 0;
  });
  out << "The browser session has ended.\n";
  return kExitOk;
}

int DemoHandler(const std::vector<std::string>& arguments, Streams& streams) {
  std::vector<KnownOption> known = {{"dir", true}, {"no-wizard", false}, {"web", false}};
  known.insert(known.end(), ServeOptions().begin(), ServeOptions().end());
  const ParsedArguments parsed = ParseArguments(arguments, known);
  ExpectPositionalCount(parsed, 0, 0);
  demo::DemoOptions options;
  if (const auto dir = parsed.Value("dir")) options.folder = *dir;
  options.wizard = !parsed.Flag("no-wizard");
  std::optional<platform::EndRequests> endRequests;
  if (parsed.Flag("web")) {
    // Held back before the simulator starts, so that SIGTERM and SIGINT end the sessions first.
    endRequests.emplace();
    // Whoever reads the output may go; the sessions are ended all the same.
    platform::IgnoreBrokenPipes();
    options.webSession = [&](const std::string& settingsFile) {
      return ServeDemoSession(parsed, settingsFile, *endRequests, streams.out);
    };
  } else {
    for (const KnownOption& option : ServeOptions())
      if (parsed.values.contains(option.name))
        throw UsageError("--" + std::string(option.name) + " belongs to --web");
  }
  return demo::RunDemo(
      options, streams.out,
      [&streams](const onboarding::RunValues& values, const std::string& settingsFile) {
        ToolEnvironment tool([settingsFile] { return config::LoadSettingsFile(settingsFile); });
        return RunOnboarding(values, tool, streams, RunOptions{});
      });
}

}  // namespace

Command DemoCommand() {
  return {
      "demo", "demo [--dir DIR] [--no-wizard | --web [web serve's options]]",
      "sets up the embedded default in one folder (default\n"
      "      " +
          config::DefaultDemoFolder().shownInHelp +
          "): a demo tenant database as alias XE,\n"
          "      test certificates, the DataHUB simulator and the settings; prints the demo key "
          "and\n"
          "      PIN, then opens the wizard, or without a display (or with --no-wizard) runs the\n"
          "      onboarding as `run` does and prints its run log. Run again, it reuses what "
          "exists.\n"
          "      --web: a browser gateway on loopback (127.0.0.1:6443) and one session of the\n"
          "      wizard; prints its link and the demo user's password (the field starts empty)",
      DemoHandler};
}

}  // namespace zarno::cli
