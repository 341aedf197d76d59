// The commands of zarno-onboard, one source file each, and what the run and the demo share.
#pragma once

#include <span>

#include "cli/Cli.h"

namespace zarno::onboarding {
struct RunValues;
}
namespace zarno::platform {
class Registry;
}
namespace zarno::web {
struct GatewayOptions;
}

namespace zarno::cli {

class ToolEnvironment;

Command AliasesCommand();
Command TenantsCommand();
Command TenantDbCommand();
Command ServiceCommand();
Command RunCommand();
Command DemoCommand();
Command RunsCommand();
Command DoctorCommand();
// doctor's lines about the Oracle client, with the Oracle homes `registry` lists.
void ReportOracleClient(std::ostream& out, const platform::Registry& registry);
Command WebCommand();

// The login and the log page's sequence on stdout, as `run` does them through `tool`: the run
// log line for line as the wizard's MemoLog, the session logged off at the end. Returns the
// exit status (kExitOk, kExitServiceFailure, kExitLoginFailed, kExitUsage, kExitEscaped,
// kExitRunWithErrors, kExitCommittedIncomplete); messages go to stderr.
struct RunOptions;
int RunOnboarding(const onboarding::RunValues& values, ToolEnvironment& tool, Streams& streams,
                  const RunOptions& options);

// The options of `web serve` (which `demo --web` takes too), applied over the settings' [Web].
struct KnownOption;
struct ParsedArguments;
std::span<const KnownOption> ServeOptions();
void ApplyServeOptions(const ParsedArguments& parsed, web::GatewayOptions& options);

}  // namespace zarno::cli
