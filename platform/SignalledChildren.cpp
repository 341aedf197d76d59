#include "platform/SignalledChildren.h"

#include <stdexcept>

namespace zarno::platform::detail {
namespace {

std::atomic<ProcessId> slots[4] = {-1, -1, -1, -1};
static_assert(std::atomic<ProcessId>::is_always_lock_free, "read in a signal handler");

}  // namespace

std::span<std::atomic<ProcessId>> SignalledChildren() {
  return slots;
}

std::atomic<ProcessId>& ClaimSignalledChild(ProcessId pid) {
  for (std::atomic<ProcessId>& slot : slots) {
    ProcessId expected = -1;
    if (slot.compare_exchange_strong(expected, pid)) return slot;
  }
  throw std::logic_error("too many children to stop on a signal");
}

}  // namespace zarno::platform::detail
