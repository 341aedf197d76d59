// The system's calls that PrivateFiles is made of, one set a system (posix/PrivateFiles.cpp,
// windows/PrivateFiles.cpp); PrivateFileWriting.cpp builds the creating and the replacing on
// them once, and the making of private folders. For the sources of this folder alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/PrivateFiles.h"

namespace zarno::platform::private_file_calls {

// An open file of the system: a file descriptor, or the bits of a Windows handle.
using Handle = std::intptr_t;

// Makes `path` anew for writing with the access for `readers` set at creation; nothing already
// at the path, a link included, is opened or followed. Nothing when something is there and
// leaveWhenTaken; otherwise any failure throws std::runtime_error "cannot create <path>: ...".
std::optional<Handle> CreateNew(const std::filesystem::path& path, FileReaders readers,
                                bool leaveWhenTaken);

// Writes all of `content` and flushes it to disk; throws "cannot write <path>: ...".
void WriteAll(Handle handle, const std::filesystem::path& path, std::string_view content);

// Closes a file written in full; throws "cannot write <path>: ..." when the system reports a
// failure of a write it held back.
void CloseWritten(Handle handle, const std::filesystem::path& path);

// Closes a file, or removes one, reporting nothing: for cleaning up after a failure.
void CloseQuietly(Handle handle) noexcept;
void RemoveQuietly(const std::filesystem::path& path) noexcept;

// Renames `from` over `to` in one step; throws "cannot write <to>: ...".
void MoveOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `folder`, whose parent exists, with access for the owner alone. False when something is
// there already; any other failure throws "cannot make <folder>: ...".
bool MakeOwnerOnlyFolder(const std::filesystem::path& folder);

// Throws "cannot create a temporary file beside <file>: " with the system's text for a file
// that exists: every temporary name drawn was taken.
[[noreturn]] void FailNoTemporaryName(const std::filesystem::path& file);

}  // namespace zarno::platform::private_file_calls
