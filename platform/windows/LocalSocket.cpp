/*
 * Fills the local socket interface on Windows, where serving, asking, reading and replying all
 * throw the same error. As the server's constructor throws too, a caller learns of it before any
 * Accept.
 */
#include "platform/LocalSocket.h"

#include <stdexcept>

namespace zarno::platform {
namespace {

// [[noreturn]] lets the functions below that promise a value end with this call.
[[noreturn]] void NotSupported() {
  throw std::runtime_error("local sockets are not supported on Windows");
}

}  // namespace

LocalConnection::LocalConnection(int descriptor) : descriptor_(descriptor) {}
LocalConnection::~LocalConnection() = default;
std::optional<std::string> LocalConnection::ReadRequest(std::chrono::milliseconds) {
  NotSupported();
}
void LocalConnection::Reply(const std::string&, std::chrono::milliseconds) {
  NotSupported();
}

LocalSocketServer::LocalSocketServer(std::filesystem::path path) : path_(std::move(path)) {
  NotSupported();
}
LocalSocketServer::~LocalSocketServer() = default;
std::unique_ptr<LocalConnection> LocalSocketServer::Accept(std::chrono::milliseconds) {
  NotSupported();
}

std::string AskLocalSocket(const std::filesystem::path&, const std::string&,
                           std::chrono::milliseconds) {
  NotSupported();
}

// Answers instead of throwing, so any path may be asked about.
bool IsLocalSocket(const std::filesystem::path&) {
  return false;
}

}  // namespace zarno::platform
