#include "platform/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zarno::platform {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path))
    throw std::runtime_error("socket path too long (at most " +
                             std::to_string(sizeof(address.sun_path) - 1) + " bytes): " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Waits for `events` on the descriptor until `deadline`; false when the time ran out.
bool WaitFor(int descriptor, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return false;
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

void SendAll(int descriptor, const std::string& text, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    if (!WaitFor(descriptor, POLLOUT, deadline))
      throw std::runtime_error("local socket: timed out");
    const ssize_t count = ::send(descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::runtime_error(std::string("local socket: ") + std::strerror(errno));
    sent += static_cast<std::size_t>(count);
  }
}

}  // namespace

LocalConnection::LocalConnection(int descriptor) : descriptor_(descriptor) {}

LocalConnection::~LocalConnection() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::string> LocalConnection::ReadRequest(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  std::string request;
  char buffer[4096];
  while (request.size() < kLocalSocketMessageLimit) {
    if (!WaitFor(descriptor_, POLLIN, deadline)) return std::nullopt;
    const ssize_t count = ::recv(descriptor_, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    request.append(buffer, static_cast<std::size_t>(count));
    if (const auto end = request.find('\n'); end != std::string::npos) {
      request.resize(end);
      return request;
    }
  }
  return std::nullopt;
}

void LocalConnection::Reply(const std::string& reply, std::chrono::milliseconds wait) {
  try {
    SendAll(descriptor_, reply.substr(0, kLocalSocketMessageLimit), Clock::now() + wait);
  } catch (const std::runtime_error&) {
    // The asker went away; nothing to tell it.
  }
  ::close(descriptor_);
  descriptor_ = -1;
}

LocalSocketServer::LocalSocketServer(std::filesystem::path path) : path_(std::move(path)) {
  const sockaddr_un address = AddressOf(path_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0)
    throw std::runtime_error("cannot make a socket: " + std::string(std::strerror(errno)));
  // Made for the owner alone from the start, not changed afterwards.
  const mode_t previous = ::umask(0177);
  const int bound =
      ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::umask(previous);
  if (bound != 0 || ::listen(descriptor_, 16) != 0) {
    ::close(descriptor_);
    throw std::runtime_error("cannot listen on " + path_.string() + ": " +
                             std::strerror(bound != 0 ? error : errno));
  }
}

LocalSocketServer::~LocalSocketServer() {
  ::close(descriptor_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::unique_ptr<LocalConnection> LocalSocketServer::Accept(std::chrono::milliseconds wait) {
  if (!WaitFor(descriptor_, POLLIN, Clock::now() + wait)) return nullptr;
  const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return nullptr;
  return std::make_unique<LocalConnection>(connection);
}

std::string AskLocalSocket(const std::filesystem::path& path, const std::string& request,
                           std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  const sockaddr_un address = AddressOf(path);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0)
    throw std::runtime_error("cannot make a socket: " + std::string(std::strerror(errno)));
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("nobody listens on " + path.string() + ": " + std::strerror(errno));
  SendAll(descriptor, request + "\n", deadline);
  std::string reply;
  char buffer[4096];
  while (reply.size() < kLocalSocketMessageLimit) {
    if (!WaitFor(descriptor, POLLIN, deadline))
      throw std::runtime_error("no answer on " + path.string() + " in time");
    const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::runtime_error(std::string("local socket: ") + std::strerror(errno));
    if (count == 0) break;
    reply.append(buffer, static_cast<std::size_t>(count));
  }
  return reply;
}

bool IsLocalSocket(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace zarno::platform
