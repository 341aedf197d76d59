// How the process's allocator hands out memory, set once at the start of a short-lived program.
#pragma once

#include <cstddef>

namespace tvx::platform {

// Blocks up to this size come from the heap once ServeMidSizedBlocksFromTheHeap has run.
inline constexpr std::size_t kHeapBlockLimit = std::size_t{4} << 20;

// Blocks of up to kHeapBlockLimit come from the heap and go back to it when freed, and the heap
// grows a MiB at a time, instead of each block of more than 128 KiB being mapped on its own and
// unmapped when freed: a program that reads an answer of a few MiB into buffers that grow then
// reuses the pages of the blocks it left behind instead of having the system map and clear new
// ones. Larger blocks are still mapped on their own, so that their memory goes back to the
// system when they are freed. Linux (glibc's allocator) only; the Windows heap has no such
// setting, and there it does nothing.
void ServeMidSizedBlocksFromTheHeap();

}  // namespace tvx::platform
