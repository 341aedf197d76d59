// SIGINT and SIGTERM held back while a piece of work can still make what it has done so far
// visible: the first one is recorded and the work asks for it at its next step; a second one
// ends the process as it always would.
#pragma once

namespace tvx::platform {

class DeferredTermination {
 public:
  DeferredTermination();  // holds the signals back until it goes
  ~DeferredTermination();
  DeferredTermination(const DeferredTermination&) = delete;
  DeferredTermination& operator=(const DeferredTermination&) = delete;

  // Whether a signal arrived since the start.
  static bool Requested();
  // Ends the process by the signal that arrived, as it would have ended without the deferral;
  // returns when none arrived.
  static void EndByIt();
};

}  // namespace tvx::platform
