// The requests to end the process held back while a piece of work can still make what it has
// done so far visible: the first one is recorded and the work asks for it at its next step; a
// second one ends the process at once. The requests are the C signals SIGINT and SIGTERM: on
// POSIX as the system sends them, on Windows Ctrl+C, which the C runtime raises as SIGINT
// (nothing sends a console program SIGTERM there).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zarno::platform {

class DeferredTermination {
 public:
  DeferredTermination();  // holds the signals back until it goes
  ~DeferredTermination();
  DeferredTermination(const DeferredTermination&) = delete;
  DeferredTermination& operator=(const DeferredTermination&) = delete;

  // Whether a request arrived since the start.
  static bool Requested();
  // Ends the process by the request that arrived (raising its signal again), as it would have
  // ended without the deferral; returns when none arrived.
  static void EndByIt();
};

// Calls `onRequest` once, from a thread of its own, soon after a request that a
// DeferredTermination holds back has arrived: for work that cannot ask for it at its next step,
// such as a database statement that does not end. A signal handler may do no more than note the
// signal, so the work is stopped from here. Stops watching when it goes.
class TerminationWatch {
 public:
  explicit TerminationWatch(std::function<void()> onRequest);
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  void Watch();

  std::function<void()> onRequest_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread thread_;  // last, so that it starts once the members above exist
};

}  // namespace zarno::platform
