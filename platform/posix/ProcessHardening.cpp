#include "platform/ProcessHardening.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace zarno::platform {

void DisableCoreDumps() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // Also stops a core handed to a core_pattern program, which ignores the limit.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void ReserveClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one; opened against the stream's direction.
    const int standIn = ::open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (standIn >= 0 && standIn != stream) ::close(standIn);
  }
}

}  // namespace zarno::platform
