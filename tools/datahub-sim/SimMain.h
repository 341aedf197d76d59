// The datahub-sim command line.
#pragma once

namespace zarno::sim {

// Runs the simulator until SIGTERM or SIGINT; returns the exit status (0 after a clean stop,
// 1 when it could not start, 2 for a usage error).
int RunDatahubSim(int argc, char** argv);

}  // namespace zarno::sim
