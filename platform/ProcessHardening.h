// What the process does at start to keep the secrets it holds (passwords, PINs, the API key)
// out of files the system writes about it.
#pragma once

namespace zarno::platform {

// Turns crash dumps off for this process. POSIX: no core file is written when it crashes,
// whatever limit it was started with, and other processes of the same user cannot attach to it
// or read its memory. Windows: no error reporting dialog, which would offer to save a dump of
// its memory. Best effort: a step the system refuses is skipped.
void DisableCoreDumps();

// Puts a stand-in at each of stdin, stdout and stderr that the process was started without
// (closed), so that no file, database or connection it opens later takes that number and gets
// the output meant for the stream: the stand-in refuses the stream's own direction, so a write
// to a closed stdout still fails as it would have. Nothing on Windows, which never gives a
// handle it opens a standard stream's place.
void ReserveClosedStandardStreams();

}  // namespace zarno::platform
