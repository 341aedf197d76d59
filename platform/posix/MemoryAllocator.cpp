#include "platform/MemoryAllocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tvx::platform {

void ServeMidSizedBlocksFromTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit));
  mallopt(M_TOP_PAD, 1 << 20);
#endif
}

}  // namespace tvx::platform
