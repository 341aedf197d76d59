// The security descriptors the Windows sources of this folder give new files and read from
// existing ones. Windows only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AccessControl.h"
#include "platform/PrivateFiles.h"

namespace zarno::platform {

// A self-relative security descriptor made from SDDL, freed with LocalFree.
struct LocalFreer {
  void operator()(void* memory) const;
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreer>;

// A protected DACL: the current user alone may do everything; with Everyone, all may read.
// `container` makes the entries inherit to what a folder holds.
SecurityDescriptor PrivateDescriptor(FileReaders readers, bool container);

// The allowing and denying entries of an open file's DACL, each named as AccessControl names
// them; false in *hasAccessList for a null DACL. The operators' group is the one the installer
// wrote to HKLM\SOFTWARE\zarno-onboarding, value OperatorsGroup. For a folder, removing what
// it holds counts as a change too.
std::vector<AccessEntry> AccessEntriesOf(void* fileHandle, bool* hasAccessList,
                                         bool folder = false);

// Who owns an open file or folder.
OwnerKind OwnerKindOf(void* fileHandle);

}  // namespace zarno::platform
