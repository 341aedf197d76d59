// Whether the wizard runs in a browser session of `zarno-onboard web`: the gateway says so by
// the environment it starts the wizard with.
#pragma once

namespace zarno::config {

inline constexpr char kBrowserSessionVariable[] = "ZARNO_WEB_SESSION";

// True when kBrowserSessionVariable is set to "1".
bool InBrowserSession();

}  // namespace zarno::config
