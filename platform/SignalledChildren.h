// The children that StopChildOnSignal guards end when this process is asked to end, shared by
// both operating systems' sides of the guard. Guards nest (the simulator, then the wizard).
#pragma once

#include <atomic>
#include <span>

#include "platform/Process.h"

namespace zarno::platform::detail {

// The slots, -1 where free; read by a signal handler, so lock-free and never reallocated.
std::span<std::atomic<ProcessId>> SignalledChildren();

// Takes a free slot for `pid`; throws std::logic_error when every slot is taken.
std::atomic<ProcessId>& ClaimSignalledChild(ProcessId pid);

}  // namespace zarno::platform::detail
