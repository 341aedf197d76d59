// Whether the crypto library frees its state when the process exits.
#pragma once

namespace tvx::platform {

// The crypto library (OpenSSL) frees its tables, providers and caches one by one when the process
// exits, unless this runs before its first use: then it leaves them to the system, which takes
// the whole address space back anyway. For a program that exits right after a short piece of work,
// that cleanup is a measurable share of its run. Does nothing where the TLS library is the
// system's own (Windows).
void SkipCryptoCleanupAtExit();

}  // namespace tvx::platform
