// zarno-onboard demo: the main job on a fresh machine, end to end, against the embedded
// default: the demo tenant database, certificates, the DataHUB simulator and its settings, then
// the wizard (with a display) or the same run as `run` (without one).
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RunPreview.h"
#include "cli/ToolEnvironment.h"
#include "config/Settings.h"
#include "demo/DemoRun.h"
#include "platform/ToolFolders.h"

namespace tvx::cli {
namespace {

int DemoHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {{"dir", true}, {"no-wizard", false}};
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ExpectPositionalCount(parsed, 0, 0);
  demo::DemoOptions options;
  if (const auto dir = parsed.Value("dir")) options.folder = *dir;
  options.wizard = !parsed.Flag("no-wizard");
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
      "demo", "demo [--dir DIR] [--no-wizard]",
      "sets up the embedded default in one folder (default\n"
      "      " +
          platform::DefaultDemoFolder().shownInHelp +
          "): a demo tenant database as alias XE,\n"
          "      test certificates, the DataHUB simulator and the settings; prints the demo key "
          "and\n"
          "      PIN, then opens the wizard, or without a display (or with --no-wizard) runs the\n"
          "      onboarding as `run` does and prints its run log. Run again, it reuses what exists",
      DemoHandler};
}

}  // namespace tvx::cli
