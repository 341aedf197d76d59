// Who may read or change a file by the entries of its access list (Windows' ACL), as a pure
// rule over a table of those entries, so it holds the same wherever it runs, also where the
// file system keeps no such lists (Wine). Beside it the pure rules of who could put another
// file in a file's place, on POSIX systems by the owners and modes along its path, on Windows
// by the owners and access lists of the file and its folder.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/FileAccess.h"

namespace zarno::platform {

// Whom an access entry names. The owner, the Administrators and SYSTEM may always do
// everything; the operators are the one group the installer names, which may read the
// machine-wide settings. Anyone else is Other.
enum class Trustee { Owner, Administrators, System, Operators, Other };

struct AccessEntry {
  Trustee trustee = Trustee::Other;
  bool allows = true;   // an allowing entry; a denying one only takes rights away
  bool read = false;    // reading the content
  bool change = false;  // writing, appending, deleting, or changing the list or the owner
};

// The rights in FileAccess terms: the operators are the group, Other are the others. A missing
// access list (a null DACL) gives everyone everything.
FileAccessRights RightsFromAccessEntries(std::span<const AccessEntry> entries,
                                         bool hasAccessList = true);

// One entry on a POSIX path, from the root folder down to the file itself.
struct PathEntryStatus {
  bool ownedByUserOrRoot = true;
  bool othersMayWrite = false;  // the group's or the others' write bit
  bool sticky = false;          // only an entry's owner (or the folder's, or root) may remove it
};

// Who could put another file in the place of the last entry of `path` (the root folder first,
// the file last): its owner when that is neither the user nor root, or a folder on the way that
// belongs to someone else, or that others may write, unless it is sticky and the entry below it
// belongs to the user or root (a private folder below /tmp). The file's own mode is judged by
// the read rule.
SwapExposure SwapExposureOfPath(std::span<const PathEntryStatus> path);

// Who owns a Windows file or folder, as the swap rule tells them apart.
enum class OwnerKind { User, Administrators, System, TrustedInstaller, Other };

struct SecuredEntry {
  OwnerKind owner = OwnerKind::User;
  std::span<const AccessEntry> entries;
  bool hasAccessList = true;
};

// The same on Windows for a file and its folder: the file's owner must be the user, the
// Administrators, SYSTEM or TrustedInstaller, the folder's too, and nobody else may change the
// folder (add, remove or rename what it holds, or its access list).
SwapExposure SwapExposureOfWindowsFile(const SecuredEntry& file, const SecuredEntry& folder);

}  // namespace zarno::platform
