// One browser session: an Xvnc of its own on a private socket, the wizard on its display, the
// token link that leads the gateway's websockify to it; and what the session sees of its browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zarno::platform {
class ChildProcess;
}

namespace zarno::web {

struct GatewayOptions;

enum class SessionState {
  WaitingForBrowser,  // no browser yet (first connection time running)
  Connected,          // a browser shows it
  BrowserLeft,        // the browser went (grace time running)
  Ended,
};

// The word `web sessions` shows for a state.
const char* StateName(SessionState state);

class WebSession {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts Xvnc and the wizard for session `number`; the token link is in place once it returns.
  // Throws std::runtime_error when a part cannot start (what was started is stopped again).
  WebSession(int number, const GatewayOptions& options);
  // Ends the session (End).
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  int Number() const { return number_; }
  const std::string& Token() const { return token_; }
  std::chrono::system_clock::time_point StartedAt() const { return startedAt_; }
  SessionState State() const { return state_; }
  // Why it ended ("the wizard ended", "ended by web end", ...), once it has.
  const std::string& EndReason() const { return endReason_; }
  // The Xvnc and the wizard process ids (for a look at their memory).
  std::int64_t XvncPid() const;
  std::int64_t WizardPid() const;

  // Looks at the processes and Xvnc's log: a browser that came or went, the wizard or Xvnc
  // having ended, a time that ran out. Ends the session when it is over.
  void Check(Clock::time_point now);
  // Ends the wizard and Xvnc and removes the link, the socket and the session's folder.
  void End(const std::string& reason);

 private:
  void ReadXvncLog(Clock::time_point now);

  int number_;
  std::string token_;
  std::chrono::seconds grace_;
  std::chrono::seconds firstConnection_;
  std::filesystem::path socket_;
  std::filesystem::path link_;
  std::filesystem::path folder_;
  std::filesystem::path xvncLog_;
  std::uintmax_t logRead_ = 0;
  std::string logRest_;
  int clients_ = 0;
  SessionState state_ = SessionState::WaitingForBrowser;
  std::string endReason_;
  Clock::time_point stateSince_;
  std::chrono::system_clock::time_point startedAt_;
  std::unique_ptr<platform::ChildProcess> xvnc_;
  std::unique_ptr<platform::ChildProcess> wizard_;
};

}  // namespace zarno::web
