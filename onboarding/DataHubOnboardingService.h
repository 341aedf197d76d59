// The onboarding run's service call through the DataHUB connector over the libcurl channel.
#pragma once

#include <functional>

#include "config/Settings.h"
#include "onboarding/OnboardingRun.h"

namespace zarno::onboarding {

// A factory for the programs: each run gets a new connector over a new HTTPS channel that
// trusts ServiceCAFile (or the system's store), ends the call after ServiceTimeout and keeps the
// window painted through LineSink::Idle while the call waits. `settings` is read anew for every
// run.
OnboardingServiceFactory DataHubServiceFactory(std::function<config::Settings()> settings);

}  // namespace zarno::onboarding
