#include "bench/DrainedPipe.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zarno::bench {

DrainedPipe::DrainedPipe() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
  readEnd_ = ends[0];
  writeEnd_ = fdopen(ends[1], "w");
  if (writeEnd_ == nullptr) {
    close(ends[0]);
    close(ends[1]);
    throw std::runtime_error("cannot open the pipe's write end");
  }
  buffer_ = std::make_unique<__gnu_cxx::stdio_sync_filebuf<char>>(writeEnd_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  reader_ = std::thread([fd = readEnd_] {
    std::vector<char> block(1 << 16);
    for (;;) {
      const ssize_t got = read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
    }
  });
}

DrainedPipe::~DrainedPipe() {
  stream_->flush();
  std::fclose(writeEnd_);
  reader_.join();
  close(readEnd_);
}

}  // namespace zarno::bench
