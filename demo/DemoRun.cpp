// The demo's run: the demo folder prepared, the DataHUB simulator started on a free port, then
// the wizard (with a display) or the same run as `zarno-onboard run` (without one).
#include "demo/DemoRun.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "demo/DemoFiles.h"
#include "demo/DemoSetup.h"
#include "demo/ProgramSearch.h"
#include "onboarding/WizardBackend.h"
#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/Process.h"

namespace zarno::demo {
namespace {

namespace fs = std::filesystem;
using platform::ChildLaunch;
using platform::ChildProcess;
using platform::StopChildOnSignal;

constexpr char kSimulatorName[] = "datahub-sim";
constexpr char kSimulatorBuildPath[] = "../tools/datahub-sim/datahub-sim";
constexpr char kWizardName[] = "ZARNOOnboaringTool";
constexpr char kWizardBuildPath[] = "../app/ZARNOOnboaringTool";
constexpr auto kSimulatorStartLimit = std::chrono::seconds(20);

// The simulator listens on the loopback address, and the channel honours the usual proxy
// variables: a proxy set for the session must not be handed the demo's requests.
void BypassProxyForLoopback() {
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    std::string value = platform::EnvironmentValue(name).value_or("");
    if (value.find("127.0.0.1") != std::string::npos) continue;
    value += value.empty() ? "127.0.0.1,localhost" : ",127.0.0.1,localhost";
    platform::SetEnvironmentValue(name, value);
  }
}

fs::path RequiredProgram(const char* name, const char* buildTreePath, const char* hint = "") {
  fs::path program = FindSiblingProgram(name, buildTreePath);
  if (program.empty())
    throw std::runtime_error(std::string(name) +
                             " not found next to zarno-onboard, in the build tree or on PATH" +
                             hint);
  return program;
}

// The port from the simulator's port file, which it writes once it listens.
int WaitForSimulatorPort(const DemoPaths& paths, ChildProcess& simulator) {
  constexpr auto kStep = std::chrono::milliseconds(20);
  for (auto waited = std::chrono::milliseconds(0); waited < kSimulatorStartLimit; waited += kStep) {
    std::ifstream portFile(paths.portFile);
    int port = 0;
    if (portFile >> port && port > 0) return port;
    if (!simulator.Running()) {
      std::string log;
      try {
        log = ReadWholeFile(paths.simLog);
      } catch (const std::exception&) {
      }
      throw std::runtime_error("datahub-sim ended at its start (status " +
                               std::to_string(simulator.Wait()) + "): " + log);
    }
    std::this_thread::sleep_for(kStep);
  }
  throw std::runtime_error("datahub-sim did not report its port; see " + paths.simLog.string());
}

// Whether process `pid` runs with this folder's fixture; a process that has ended (a zombie
// included) has no command line any more.
bool ServesFixture(platform::ProcessId pid, const DemoPaths& paths) {
  const auto arguments = platform::ProcessArguments(pid);
  if (!arguments) return false;
  const std::string fixture = paths.fixture.string();
  for (std::size_t i = 0; i + 1 < arguments->size(); ++i)
    if ((*arguments)[i] == "--fixture" && (*arguments)[i + 1] == fixture) return true;
  return false;
}

// A simulator an earlier demo of this folder left running (that demo was killed outright) is
// stopped by the process id in its pid file.
void StopStaleSimulator(const DemoPaths& paths) {
  std::ifstream pidFile(paths.pidFile);
  platform::ProcessId pid = 0;
  if (!(pidFile >> pid) || pid <= 0 || !ServesFixture(pid, paths)) return;
  platform::AskProcessToEnd(pid);
  constexpr auto kStep = std::chrono::milliseconds(20);
  for (int step = 0; step < 250 && ServesFixture(pid, paths); ++step)
    std::this_thread::sleep_for(kStep);
}

ChildLaunch SimulatorLaunch(const fs::path& program, const DemoPaths& paths) {
  std::vector<std::string> argv = {program.string(), "--fixture", paths.fixture.string(), "--port",
                                   "0"};
  if (kDemoServesTls)
    argv.insert(argv.end(), {"--cert", paths.certificates.serverCert.string(), "--key",
                             paths.certificates.serverKey.string()});
  argv.insert(argv.end(), {"--port-file", paths.portFile.string(), "--pid-file",
                           paths.pidFile.string(), "--quiet"});
  return {std::move(argv), platform::CurrentEnvironment(), paths.simLog};
}

int RunTheWizard(const DemoPaths& paths, std::ostream& out) {
  const fs::path wizard = RequiredProgram(kWizardName, kWizardBuildPath,
                                          " (without the wizard: zarno-onboard demo --no-wizard)");
  out << "Starting " << wizard.string() << " (database XE, tenant 0001, user sysdba; the\n"
      << "password is filled in). Close the wizard to end the demo.\n";
  out.flush();
  ChildProcess process(
      {{wizard.string()},
       platform::EnvironmentWith("ZARNO_ONBOARDING_SETTINGS", paths.settingsFile.string()),
       {}});
  const StopChildOnSignal stopOnSignal(process);
  return process.Wait();
}

}  // namespace

int RunDemo(const DemoOptions& options, std::ostream& out, const InProcessRun& runInProcess) {
  const DemoPaths paths(options.folder ? fs::absolute(*options.folder) : DefaultDemoFolder());

  DemoState state = PrepareDemoFolder(paths);
  out << "Demo folder: " << paths.folder.string() << '\n'
      << "  tenant database " << paths.database.filename().string() << " as alias " << kDemoAlias
      << ", tenant " << kDemoTenantText << ", user " << kDemoUser
      << (state.databaseCreated ? " (created)" : " (reused)") << '\n'
      << "  settings " << paths.settingsFile.filename().string() << '\n'
      << "  certificates "
      << (!kDemoServesTls          ? "none (plain HTTP on loopback)"
          : state.certificatesMade ? "made"
                                   : "reused")
      << '\n';

  const fs::path simulatorProgram = RequiredProgram(kSimulatorName, kSimulatorBuildPath);
  BypassProxyForLoopback();
  StopStaleSimulator(paths);
  std::error_code ignored;
  fs::remove(paths.portFile, ignored);  // a stale file would name the port of an earlier run
  ChildProcess simulator(SimulatorLaunch(simulatorProgram, paths));
  const StopChildOnSignal stopOnSignal(simulator);
  const int port = WaitForSimulatorPort(paths, simulator);
  WriteServicePort(paths, state.settings, port);
  out << "  DataHUB simulator " << state.settings.OnboardingServiceURL << " (process "
      << simulator.Pid() << ")\n"
      << '\n'
      << "Onboarding key: " << state.onboarding.key << '\n'
      << "Onboarding PIN: " << state.onboarding.pin << '\n'
      << '\n';
  out.flush();

  int status = 0;
  if (options.webSession) {
    // Whoever holds the link would log on with a prefilled password: the field starts empty.
    out << "The wizard in a browser (database XE, tenant 0001, user sysdba). The password field\n"
        << "starts empty; the demo user's password: " << state.settings.DefaultLogonPassword
        << "\n\n";
    out.flush();
    status = options.webSession(paths.settingsFile.string());
  } else if (options.wizard && platform::DesktopAvailable()) {
    status = RunTheWizard(paths, out);
  } else {
    out << (options.wizard ? "No display" : "The wizard was not asked for (--no-wizard)")
        << ": the same run as zarno-onboard run --database " << kDemoAlias << " --mandant "
        << kDemoTenantText << " --user " << kDemoUser << "\n\n";
    out.flush();
    onboarding::RunValues values;
    values.Database = {kDemoAlias, kDemoTenantText, kDemoUser, state.settings.DefaultLogonPassword};
    values.OnboardingKey = state.onboarding.key;
    values.OnboardingPIN = state.onboarding.pin;
    status = runInProcess(values, paths.settingsFile.string());
  }
  simulator.Stop();
  return status;
}

}  // namespace zarno::demo
