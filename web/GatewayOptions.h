// What `zarno-onboard web serve` runs with: its address, TLS, limits and the programs it starts.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "config/Settings.h"

namespace zarno::web {

struct GatewayOptions {
  std::string listenHost = "127.0.0.1";
  int listenPort = 6443;
  std::filesystem::path certificateFile;  // with keyFile: TLS; both empty: plain HTTP (loopback)
  std::filesystem::path keyFile;
  std::string publicURL;  // the address operators open; empty: derived from the listen address
  std::chrono::seconds grace{60};             // after the browser left
  std::chrono::seconds firstConnection{600};  // for the browser to come at all
  int maxSessions = 4;
  std::filesystem::path folder;  // private runtime folder (RuntimeFolder())
  std::filesystem::path noVncFolder = "/usr/share/novnc";
  std::filesystem::path xvncProgram;        // empty: Xvnc on PATH
  std::filesystem::path websockifyProgram;  // empty: websockify on PATH
  std::filesystem::path wizardProgram;      // empty: ZARNOOnboaringTool beside the program
  std::string settingsFile;  // handed to the wizard as ZARNO_ONBOARDING_SETTINGS when set
  // Told when a session starts and ends (and why); never the token.
  std::function<void(const std::string& line)> report;
};

// Thrown for options or settings the gateway cannot run with; the text says what to change.
class GatewayOptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes PublicURL, Certificate, Key and MaxSessions from [Web] (keys matched without regard to
// case; another key is refused, naming it).
void ApplyWebSettings(const config::Settings& settings, GatewayOptions& options);

// Reads "ADDR:PORT" into the options; throws GatewayOptionsError for anything else.
void ApplyListenAddress(const std::string& text, GatewayOptions& options);

// Checks the options as a whole and fills in what follows from them (the public URL behind a
// concrete address); throws GatewayOptionsError: TLS without both files, plain HTTP on an
// address other than loopback, no public URL behind 0.0.0.0, a public URL that is not http(s).
void CompleteOptions(GatewayOptions& options);

// The Origin a browser sends for a page of `publicURL`: scheme, host and port, lower case.
std::string OriginOf(const std::string& publicURL);

// The gateway's folder: $RUNTIME_DIRECTORY (set by the service manager), else
// $XDG_RUNTIME_DIR/zarno-onboarding/web. Throws GatewayOptionsError when neither is set.
std::filesystem::path RuntimeFolder();

// The control socket in `folder`.
std::filesystem::path ControlSocket(const std::filesystem::path& folder);

}  // namespace zarno::web
