#include "platform/ProcessHardening.h"

#include <windows.h>

namespace zarno::platform {

// Windows writes no core file of its own; what it offers on a crash is the error reporting
// dialog, which can save a dump holding the process's memory. The process asks for none: no
// dialog, so no dump is offered (a machine whose administrator configured local dumps for every
// program still gets one, which is that administrator's decision).
void DisableCoreDumps() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

// A handle Windows opens is never given a standard stream's place.
void ReserveClosedStandardStreams() {}

}  // namespace zarno::platform
