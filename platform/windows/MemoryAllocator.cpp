#include "platform/MemoryAllocator.h"

namespace tvx::platform {

// The Windows heap has no such setting to make: it serves large blocks as it sees fit.
void ServeMidSizedBlocksFromTheHeap() {}

}  // namespace tvx::platform
