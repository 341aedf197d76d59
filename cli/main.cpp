#include <clocale>

#include "cli/Cli.h"
#include "platform/MemoryAllocator.h"
#include "platform/ProcessHardening.h"

int main(int argc, char** argv) {
  // The password, the PIN and the API key must not reach a core file.
  tvx::platform::DisableCoreDumps();
  // A command runs once and reads answers of a few MiB: their buffers reuse the heap's pages.
  tvx::platform::ServeMidSizedBlocksFromTheHeap();
  std::setlocale(LC_ALL, "");
  return tvx::cli::Main(argc, argv);
}
