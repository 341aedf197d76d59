#include "platform/AccessControl.h"

namespace zarno::platform {
namespace {

SwapExposure Exposed(SwapExposure::Kind kind, std::size_t level) {
  SwapExposure exposure;
  exposure.kind = kind;
  exposure.level = level;
  return exposure;
}

}  // namespace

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

SwapExposure SwapExposureOfPath(std::span<const PathEntryStatus> path) {
  if (path.empty()) return {};
  if (!path.back().ownedByUserOrRoot) return Exposed(SwapExposure::Kind::FileOwner, 0);
  for (std::size_t level = 0; level + 1 < path.size(); ++level) {
    const PathEntryStatus& folder = path[level];
    if (!folder.ownedByUserOrRoot) return Exposed(SwapExposure::Kind::FolderOwner, level);
    // In a sticky folder only the owner of the entry below may replace it; whether that is
    // someone else is judged at the entry's own level (or, for the file, above).
    if (folder.othersMayWrite && !folder.sticky)
      return Exposed(SwapExposure::Kind::FolderChangeable, level);
  }
  return {};
}

SwapExposure SwapExposureOfWindowsFile(const SecuredEntry& file, const SecuredEntry& folder) {
  if (file.owner == OwnerKind::Other) return Exposed(SwapExposure::Kind::FileOwner, 0);
  if (folder.owner == OwnerKind::Other) return Exposed(SwapExposure::Kind::FolderOwner, 0);
  const FileAccessRights rights = RightsFromAccessEntries(folder.entries, folder.hasAccessList);
  if (rights.groupMayChange || rights.othersMayChange)
    return Exposed(SwapExposure::Kind::FolderChangeable, 0);
  return {};
}

}  // namespace zarno::platform
