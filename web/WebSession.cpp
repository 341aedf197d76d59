/*
 * Runs one browser session as a pair of child processes, an X server on a socket of its own and
 * the wizard drawing on it. The constructor works in a fixed order: find the programs, clear the
 * folder, start Xvnc, learn its display, wait for its socket, start the wizard, and last publish
 * the token link. From then on Check has to be called repeatedly, as nothing here runs by itself:
 * it counts browsers from new log text and compares the time spent in a state with the limits.
 * Failed starts, expired times, ended processes and destruction all go through End, after which
 * the state no longer changes.
 */
#include "web/WebSession.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "config/BrowserSession.h"
#include "demo/ProgramSearch.h"
#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/LocalSocket.h"
#include "platform/PrivateFiles.h"
#include "web/GatewayOptions.h"
#include "web/SessionSecrets.h"

namespace zarno::web {
namespace {

namespace fs = std::filesystem;
using platform::ChildLaunch;
using platform::ChildProcess;

// Applies to the wait for the display and to the wait for the socket separately, so a start can
// block its caller for about twice this long.
constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr auto kStep = std::chrono::milliseconds(10);
constexpr auto kStopGrace = std::chrono::seconds(3);
// The screen the wizard is drawn on; the browser scales it to its window.
constexpr char kGeometry[] = "1024x768";
// What Xvnc logs as a browser comes and goes (one of each per connection, a refused second
// browser included).
constexpr std::string_view kAccepted = "Connections: accepted:";
constexpr std::string_view kClosed = "Connections: closed:";

// A configured path is taken as it is, without a look at the disk. Only an empty one leads to the
// search.
fs::path Program(const fs::path& given, const char* name, const char* buildTreePath) {
  if (!given.empty()) return given;
  fs::path found = demo::FindSiblingProgram(name, buildTreePath);
  if (found.empty())
    throw std::runtime_error(std::string(name) + " not found" +
                             (std::string_view(name) == "Xvnc"
                                  ? " (Debian: tigervnc-standalone-server)"
                                  : " next to zarno-onboard, in the build tree or on PATH"));
  return found;
}

// The display number Xvnc writes to its descriptor 3 once it accepts X clients.
int WaitForDisplay(const fs::path& file, ChildProcess& xvnc, const fs::path& log) {
  // The limit counts the sleeps alone: 15 s in steps of 10 ms are 1500 rounds, plus the time the
  // reads take. The file is opened anew in each round, since it may be missing or empty at first.
  for (auto waited = std::chrono::milliseconds(0); waited < kStartLimit; waited += kStep) {
    std::ifstream in(file);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return std::stoi(line);
    if (!xvnc.Running()) throw std::runtime_error("Xvnc ended at its start; see " + log.string());
    std::this_thread::sleep_for(kStep);
  }
  throw std::runtime_error("Xvnc did not report its display; see " + log.string());
}

// Copies the gateway's own environment without the variables set below, so that no name appears
// twice with different values.
std::vector<std::string> WizardEnvironment(int display, const fs::path& xauthority,
                                           const GatewayOptions& options) {
  std::vector<std::string> environment;
  for (const std::string& entry : platform::CurrentEnvironment()) {
    const std::string name = entry.substr(0, entry.find('='));
    // WAYLAND_DISPLAY is dropped and not set again, which keeps the wizard off the desktop the
    // gateway may have been started from. An inherited settings variable is dropped only when the
    // options name a file; otherwise the wizard gets it unchanged.
    if (name == "DISPLAY" || name == "XAUTHORITY" || name == "WAYLAND_DISPLAY" ||
        name == "QT_QPA_PLATFORM" || name == config::kBrowserSessionVariable ||
        (name == "ZARNO_ONBOARDING_SETTINGS" && !options.settingsFile.empty()))
      continue;
    environment.push_back(entry);
  }
  environment.push_back("DISPLAY=:" + std::to_string(display));
  environment.push_back("XAUTHORITY=" + xauthority.string());
  environment.push_back("QT_QPA_PLATFORM=xcb");
  environment.push_back(std::string(config::kBrowserSessionVariable) + "=1");
  if (!options.settingsFile.empty())
    environment.push_back("ZARNO_ONBOARDING_SETTINGS=" + options.settingsFile);
  return environment;
}

}  // namespace

const char* StateName(SessionState state) {
  switch (state) {
    case SessionState::WaitingForBrowser:
      return "waiting";
    case SessionState::Connected:
      return "connected";
    case SessionState::BrowserLeft:
      return "left";
    case SessionState::Ended:
      return "ended";
  }
  return "?";
}

// Members are initialised in the order of their declaration, and link_ needs token_ as xvncLog_
// needs folder_, so that order must stay in the header. Session 3 gets the socket "sess-3" and the
// folder "sess-3.d".
WebSession::WebSession(int number, const GatewayOptions& options)
    : number_(number),
      token_(NewSessionToken()),
      grace_(options.grace),
      firstConnection_(options.firstConnection),
      socket_(options.folder / ("sess-" + std::to_string(number))),
      link_(options.folder / "tokens" / token_),
      folder_(options.folder / ("sess-" + std::to_string(number) + ".d")),
      xvncLog_(folder_ / "xvnc.log"),
      stateSince_(Clock::now()),
      startedAt_(std::chrono::system_clock::now()) {
  // Both programs are looked up before anything is made, so a missing one throws with nothing to
  // undo.
  const fs::path xvncProgram = Program(options.xvncProgram, "Xvnc", "");
  const fs::path wizardProgram =
      Program(options.wizardProgram, "ZARNOOnboaringTool", "../app/ZARNOOnboaringTool");
  std::error_code ignored;
  fs::remove_all(folder_, ignored);  // what an earlier gateway left
  // A leftover socket would satisfy the wait below before the new Xvnc had made its own.
  fs::remove(socket_, ignored);
  platform::CreatePrivateFolder(folder_);
  // The destructor does not run for an object whose constructor throws, so the clean-up has to be
  // called by hand.
  try {
    const fs::path xauthority = folder_ / "Xauthority";
    WriteNewXAuthority(xauthority);
    const fs::path displayFile = folder_ / "display";
    // Xvnc picks a free display itself and serves VNC on the Unix socket only, with no TCP port.
    // It asks for no password, so the socket's mode and the folder's access decide who gets in.
    // The sharing options refuse a second browser while one is connected, instead of dropping the
    // first.
    ChildLaunch xvnc{{xvncProgram.string(),
                      "-displayfd",
                      "3",
                      "-auth",
                      xauthority.string(),
                      "-rfbunixpath",
                      socket_.string(),
                      "-rfbunixmode",
                      "0600",
                      "-rfbport",
                      "-1",
                      "-SecurityTypes",
                      "None",
                      "-NeverShared",
                      "-DisconnectClients=0",
                      "-geometry",
                      kGeometry,
                      "-depth",
                      "24",
                      "-nolisten",
                      "tcp",
                      "-nolisten",
                      "local",
                      "-noreset"},
                     platform::CurrentEnvironment(),
                     xvncLog_};
    xvnc.descriptor3File = displayFile;
    xvnc_ = std::make_unique<ChildProcess>(xvnc);
    const int display = WaitForDisplay(displayFile, *xvnc_, xvncLog_);
    for (auto waited = std::chrono::milliseconds(0);
         waited < kStartLimit && !platform::IsLocalSocket(socket_); waited += kStep)
      std::this_thread::sleep_for(kStep);
    if (!platform::IsLocalSocket(socket_))
      throw std::runtime_error("Xvnc made no socket " + socket_.string());
    wizard_ =
        std::make_unique<ChildProcess>(ChildLaunch{{wizardProgram.string()},
                                                   WizardEnvironment(display, xauthority, options),
                                                   folder_ / "wizard.log"});
    // The link comes last, so that a token leads to a session only once both processes have been
    // started.
    fs::create_symlink(socket_, link_);
  } catch (...) {
    End("it could not start");
    throw;
  }
}

WebSession::~WebSession() {
  End("the gateway ended");
}

std::int64_t WebSession::XvncPid() const {
  return xvnc_ ? xvnc_->Pid() : -1;
}
std::int64_t WebSession::WizardPid() const {
  return wizard_ ? wizard_->Pid() : -1;
}

// Reads only what was added since the last call. A line cut off at the end waits in logRest_:
// "Connections: acc" now and "epted:" with its line end next time count as one browser.
void WebSession::ReadXvncLog(Clock::time_point now) {
  std::ifstream in(xvncLog_, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(logRead_));
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  logRead_ += chunk.size();
  logRest_ += chunk;
  std::size_t start = 0;
  for (std::size_t end; (end = logRest_.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(logRest_.data() + start, end - start);
    if (line.find(kAccepted) != std::string_view::npos) ++clients_;
    if (line.find(kClosed) != std::string_view::npos && clients_ > 0) --clients_;
  }
  logRest_.erase(0, start);
  // A second browser that is refused adds one and takes one away, so the first still counts as
  // connected. A browser that came and went within one read leaves a waiting session waiting.
  const SessionState seen = clients_ > 0 ? SessionState::Connected
                            : state_ == SessionState::WaitingForBrowser
                                ? SessionState::WaitingForBrowser
                                : SessionState::BrowserLeft;
  // The time is renewed only on a change, so repeated checks do not prolong a running limit.
  if (seen != state_) {
    state_ = seen;
    stateSince_ = now;
  }
}

// The log is read first, so that a browser that has just come back stops the grace time before it
// is tested. With a grace of 60 s, a browser seen leaving at 100 s ends the session at the first
// check from 160 s on.
void WebSession::Check(Clock::time_point now) {
  if (state_ == SessionState::Ended) return;
  ReadXvncLog(now);
  // When both processes are gone, the wizard's status is the one reported.
  if (!wizard_->Running())
    return End("the wizard ended (status " + std::to_string(wizard_->Wait()) + ")");
  if (!xvnc_->Running()) return End("Xvnc ended (status " + std::to_string(xvnc_->Wait()) + ")");
  if (state_ == SessionState::WaitingForBrowser && now - stateSince_ >= firstConnection_)
    return End("no browser came within the first connection time");
  if (state_ == SessionState::BrowserLeft && now - stateSince_ >= grace_)
    return End("the browser left and did not come back within the grace time");
}

// May be called repeatedly: the first reason stays and later calls do nothing. The wizard stops
// before Xvnc so that it does not lose its display while still running, and the folder goes last
// because both use files in it. Errors in removing are ignored, so one failure does not hold up
// the rest.
void WebSession::End(const std::string& reason) {
  if (state_ == SessionState::Ended) return;
  state_ = SessionState::Ended;
  endReason_ = reason;
  std::error_code ignored;
  fs::remove(link_, ignored);  // no new browser from here on
  // Either pointer is still null when the start failed early.
  if (wizard_) wizard_->Stop(kStopGrace);
  if (xvnc_) xvnc_->Stop(kStopGrace);
  fs::remove(socket_, ignored);
  fs::remove_all(folder_, ignored);
}

}  // namespace zarno::web
