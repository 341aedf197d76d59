// The demo as `zarno-onboard demo` runs it.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace zarno::onboarding {
struct RunValues;
}

namespace zarno::demo {

struct DemoOptions {
  std::optional<std::filesystem::path> folder;  // default: DefaultDemoFolder()
  bool wizard = true;                           // false: the command-line run even with a display
  // Set: a browser session of the wizard instead (`demo --web`), called with the demo's
  // settings file once the simulator runs; what it returns is the demo's exit status.
  std::function<int(const std::string& settingsFile)> webSession;
};

// The run without a window: the values of the demo tenant and the demo's settings file; returns
// the exit status of `zarno-onboard run`.
using InProcessRun =
    std::function<int(const onboarding::RunValues& values, const std::string& settingsFile)>;

// Prepares the demo folder, starts the simulator, prints what the operator needs and runs the
// wizard (a display is there and options.wizard) or runInProcess; stops the simulator at the
// end and returns the exit status.
int RunDemo(const DemoOptions& options, std::ostream& out, const InProcessRun& runInProcess);

}  // namespace zarno::demo
