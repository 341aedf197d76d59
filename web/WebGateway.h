// `zarno-onboard web serve`: websockify as its child over a private folder, the sessions it
// starts and supervises, and the control socket through which the other `web` commands ask it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "web/GatewayOptions.h"

namespace zarno::platform {
class ChildProcess;
class LocalSocketServer;
}  // namespace zarno::platform

namespace zarno::web {

class WebSession;

class WebGateway {
 public:
  // Makes the folder (owner only), the web root, the token folder and the control socket, and
  // starts websockify. Throws std::runtime_error (or GatewayOptionsError) when it cannot.
  explicit WebGateway(GatewayOptions options);
  // Ends every session and websockify.
  ~WebGateway();
  WebGateway(const WebGateway&) = delete;
  WebGateway& operator=(const WebGateway&) = delete;

  // Answers the control socket and looks after the sessions until `stop` says so (asked about
  // every few hundred milliseconds) or websockify ends (std::runtime_error).
  void Serve(const std::function<bool()>& stop);

  // A new session; its link. Throws std::runtime_error when MaxSessions run or it cannot start.
  std::string NewSession();
  // The sessions' lines for `web sessions`: number, start (local time), state.
  std::string SessionList() const;
  // Ends session `number`; throws std::runtime_error when there is none of that number.
  void EndSession(int number);
  // The answer to one control request ("session", "sessions", "end N"): "ok\n..." or "error\n...".
  std::string Answer(const std::string& request);
  // Looks after the sessions once (Serve does this between requests).
  void CheckSessions();
  std::size_t SessionCount() const { return sessions_.size(); }
  const GatewayOptions& Options() const { return options_; }

 private:
  void PrepareFolder();
  void Report(const std::string& line) const;

  GatewayOptions options_;
  std::map<int, std::unique_ptr<WebSession>> sessions_;
  int lastNumber_ = 0;
  std::unique_ptr<platform::LocalSocketServer> control_;
  std::unique_ptr<platform::ChildProcess> websockify_;
};

// Asks the gateway of `folder` (`request` as Answer takes it); returns the payload of an "ok"
// answer and throws std::runtime_error with the text of an "error" one, or when no gateway runs.
std::string AskGateway(const std::filesystem::path& folder, const std::string& request);

}  // namespace zarno::web
