#include "platform/AccessControl.h"

namespace tvx::platform {

FileAccessRights RightsFromAccessEntries(std::span<const AccessEntry> entries, bool hasAccessList) {
  FileAccessRights rights;
  if (!hasAccessList) return {true, true, true, true};
  // Denying entries are left aside: they can only narrow what the allowing ones give, and a rule
  // that refuses on the allowing ones alone errs on the safe side.
  for (const AccessEntry& entry : entries) {
    if (!entry.allows) continue;
    switch (entry.trustee) {
      case Trustee::Owner:
      case Trustee::Administrators:
      case Trustee::System:
        break;
      case Trustee::Operators:
        rights.groupMayRead = rights.groupMayRead || entry.read;
        rights.groupMayChange = rights.groupMayChange || entry.change;
        break;
      case Trustee::Other:
        rights.othersMayRead = rights.othersMayRead || entry.read;
        rights.othersMayChange = rights.othersMayChange || entry.change;
        break;
    }
  }
  return rights;
}

}  // namespace tvx::platform
