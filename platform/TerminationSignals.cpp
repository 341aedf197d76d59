#include "platform/TerminationSignals.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace zarno::platform {
namespace {

// Standard C signal handling, the same on every platform: a handler may only store a flag
// (lock-free) and set the disposition of its own signal. The flag is read by TerminationWatch's
// thread as well, hence an atomic.
std::atomic<int> receivedSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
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

TerminationWatch::TerminationWatch(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest)), thread_([this] { Watch(); }) {}

TerminationWatch::~TerminationWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  thread_.join();
}

void TerminationWatch::Watch() {
  // The flag is polled: a handler cannot wake a condition variable safely.
  constexpr std::chrono::milliseconds kPollInterval{20};
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (DeferredTermination::Requested()) {
      lock.unlock();
      try {
        onRequest_();
      } catch (...) {  // the work ends by the signal all the same
      }
      return;
    }
    stopped_.wait_for(lock, kPollInterval, [this] { return stopping_; });
  }
}

}  // namespace zarno::platform
