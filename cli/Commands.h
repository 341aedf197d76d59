// The commands of zarno-onboard, one source file each, and what the run and the demo share.
#pragma once

#include "cli/Cli.h"

namespace tvx::onboarding {
struct RunValues;
}

namespace tvx::cli {

class ToolEnvironment;

Command AliasesCommand();
Command TenantsCommand();
Command TenantDbCommand();
Command ServiceCommand();
Command RunCommand();
Command DemoCommand();
Command RunsCommand();
Command DoctorCommand();

// The login and the log page's sequence on stdout, as `run` does them through `tool`: the run
// log line for line as the wizard's MemoLog, the session logged off at the end. Returns the
// exit status (kExitOk, kExitServiceFailure, kExitLoginFailed, kExitUsage, kExitEscaped,
// kExitRunWithErrors, kExitCommittedIncomplete); messages go to stderr.
struct RunOptions;
int RunOnboarding(const onboarding::RunValues& values, ToolEnvironment& tool, Streams& streams,
                  const RunOptions& options);

}  // namespace tvx::cli
