// What the process does at start to keep the secrets it holds (passwords, PINs, the API key)
// out of files the system writes about it.
#pragma once

namespace tvx::platform {

// Turns core dumps off for this process: no core file is written when it crashes, whatever
// limit it was started with, and other processes of the same user cannot attach to it or read
// its memory. Best effort: a step the system refuses is skipped.
void DisableCoreDumps();

}  // namespace tvx::platform
