// run-measured: runs one program as a whole process and prints its wall time and peak memory.
//
//   run-measured STDOUT-FILE STDERR-FILE PROGRAM [ARGUMENTS...]
//
// prints "SECONDS CPU-SECONDS MAX-RSS-BYTES EXIT-STATUS": wall time, user and system time, peak
// resident set, and the exit status (128+N after signal N). The program
// is started from this small process rather than from the benchmark's interpreter: Linux carries
// the peak resident set of the process that forks over into the one that execs, so a program
// started from a large parent would report the parent's peak as its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int OpenOutput(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::fprintf(stderr, "run-measured: cannot write %s: %s\n", path, strerror(errno));
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: run-measured STDOUT-FILE STDERR-FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int out = OpenOutput(argv[1]);
  const int err = OpenOutput(argv[2]);
  if (out < 0 || err < 0) return 1;
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);

  const double start = Now();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "run-measured: fork: %s\n", strerror(errno));
    return 1;
  }
  if (child == 0) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run-measured: wait4: %s\n", strerror(errno));
      return 1;
    }
  }
  const double seconds = Now() - start;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto secondsOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  // ru_maxrss is in KiB on Linux.
  std::printf("%.6f %.6f %ld %d\n", seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime),
              usage.ru_maxrss * 1024L, exitStatus);
  return 0;
}
