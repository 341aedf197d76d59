#include "platform/TerminationSignals.h"

#include <csignal>

namespace tvx::platform {
namespace {

// Standard C signal handling, the same on every platform: a handler may only store a flag
// (lock-free) and set the disposition of its own signal.
volatile std::sig_atomic_t receivedSignal = 0;
using Handler = void (*)(int);
Handler previousInterrupt = SIG_DFL;
Handler previousTerminate = SIG_DFL;

extern "C" void RecordSignal(int signal) {
  receivedSignal = signal;
  std::signal(signal, SIG_DFL);  // a second one is not held back
}

}  // namespace

DeferredTermination::DeferredTermination() {
  receivedSignal = 0;
  previousInterrupt = std::signal(SIGINT, RecordSignal);
  previousTerminate = std::signal(SIGTERM, RecordSignal);
}

DeferredTermination::~DeferredTermination() {
  std::signal(SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
  std::signal(SIGTERM, previousTerminate == SIG_ERR ? SIG_DFL : previousTerminate);
  EndByIt();
}

bool DeferredTermination::Requested() {
  return receivedSignal != 0;
}

void DeferredTermination::EndByIt() {
  const int signal = receivedSignal;
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace tvx::platform
