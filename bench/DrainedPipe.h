// A pipe that a thread drains as fast as it can, as a reader of `zarno-onboard run | ...` does,
// with its write end as a stream set up as std::cout is on a pipe: a C library FILE with its own
// buffer, through libstdc++'s synchronised stdio buffer.
#pragma once

#include <cstdio>
#include <ext/stdio_sync_filebuf.h>
#include <memory>
#include <ostream>
#include <thread>

namespace zarno::bench {

class DrainedPipe {
 public:
  DrainedPipe();
  ~DrainedPipe();  // closes the write end, then waits for the reader to see its end
  DrainedPipe(const DrainedPipe&) = delete;
  DrainedPipe& operator=(const DrainedPipe&) = delete;

  std::ostream& Stream() { return *stream_; }

 private:
  int readEnd_ = -1;
  std::FILE* writeEnd_ = nullptr;
  std::unique_ptr<__gnu_cxx::stdio_sync_filebuf<char>> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::thread reader_;
};

}  // namespace zarno::bench
