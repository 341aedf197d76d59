// A file descriptor that closes itself, and a pseudo terminal: for the POSIX tests that run a
// program, or a console call, on a terminal. POSIX only; the tests that include it are built on
// POSIX systems alone.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zarno::test {

// Closes the descriptor it holds (none: -1) at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A new pseudo terminal: its master side, which the test reads and types on, and the terminal
// device, opened with `terminalFlags` (and O_NOCTTY); both closed at the end. Throws when the
// system gives none.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int terminalFlags = O_RDWR)
      : master_(::posix_openpt(O_RDWR | O_NOCTTY)), terminal_(OpenTerminal(terminalFlags)) {}

  int Master() const { return master_.get(); }
  int Terminal() const { return terminal_.get(); }

 private:
  int OpenTerminal(int flags) const {
    if (master_.get() < 0 || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
      throw std::runtime_error("no pseudo terminal");
    const std::string name = ::ptsname(master_.get());
    const int fd = ::open(name.c_str(), flags | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("cannot open " + name);
    return fd;
  }

  Descriptor master_;
  Descriptor terminal_;
};

}  // namespace zarno::test
