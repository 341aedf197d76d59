// Where the shell folders of the tool live on this system.
//
// Folder 5 (the user's Documents): $ZARNO_DOCUMENTS_DIR when set and not empty; else on Linux
// the XDG_DOCUMENTS_DIR entry of $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs),
// else $HOME/Documents; on Windows the known folder Documents.
// Folder 46 (the machine-wide documents folder): $ZARNO_COMMON_DOCUMENTS_DIR when set and not
// empty; else on Linux /var/lib/zarno-onboarding/documents, on Windows the known folder Public
// Documents.
// The two environment variables exist so that tests and unusual installations can move the
// folders; nothing else reads them.
#pragma once

#include <string>

namespace zarno::platform {

inline constexpr int kFolderPersonal = 5;          // the user's Documents
inline constexpr int kFolderCommonDocuments = 46;  // the machine-wide documents folder
inline constexpr const char* kDefaultCommonDocuments = "/var/lib/zarno-onboarding/documents";

// The path of the folder with the given id, without a trailing separator (a root as "/" or "C:\"
// stays whole). With create, a missing folder is made (with its parents); when that fails, the
// result is "". Unknown ids and folders that cannot be determined give "".
std::string SpecialFolderPath(int folderId, bool create);

}  // namespace zarno::platform
