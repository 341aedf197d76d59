// Who may read or change a file by the entries of its access list (Windows' ACL), as a pure
// rule over a table of those entries, so it holds the same wherever it runs, also where the
// file system keeps no such lists (Wine).
#pragma once

#include <span>

#include "platform/FileAccess.h"

namespace tvx::platform {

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

}  // namespace tvx::platform
