// A private socket of this machine through which one program asks another (on Linux a Unix
// domain socket, mode 0600): one request line, one reply, then the connection closes. Not
// supported on Windows.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zarno::platform {

// The longest request or reply either side takes; longer ones are cut off there.
inline constexpr std::size_t kLocalSocketMessageLimit = 64 * 1024;

// One accepted connection: its request read, its reply written once.
class LocalConnection {
 public:
  explicit LocalConnection(int descriptor);
  ~LocalConnection();
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;
  // The request up to its first newline (without it), read within `wait`; none when the peer
  // sent nothing complete in time.
  std::optional<std::string> ReadRequest(std::chrono::milliseconds wait);
  // Sends `reply` in full (bounded by `wait`) and closes the connection.
  void Reply(const std::string& reply, std::chrono::milliseconds wait);

 private:
  int descriptor_;
};

// Listens on `path` (made anew: whatever stood there is removed first) for this user alone; the
// socket file goes when the server does. Throws std::runtime_error naming the path.
class LocalSocketServer {
 public:
  explicit LocalSocketServer(std::filesystem::path path);
  ~LocalSocketServer();
  LocalSocketServer(const LocalSocketServer&) = delete;
  LocalSocketServer& operator=(const LocalSocketServer&) = delete;
  // The next connection, waiting up to `wait`; none when no one came.
  std::unique_ptr<LocalConnection> Accept(std::chrono::milliseconds wait);

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

// Connects to `path`, sends `request` and a newline and returns the whole reply (up to the
// peer's close), all within `wait`. Throws std::runtime_error when no server listens there or it
// does not answer in time.
std::string AskLocalSocket(const std::filesystem::path& path, const std::string& request,
                           std::chrono::milliseconds wait);

// Whether a local socket stands at `path` (as opposed to a file, a link or nothing).
bool IsLocalSocket(const std::filesystem::path& path);

}  // namespace zarno::platform
