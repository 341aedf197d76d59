// New folders below the system's folder for temporary files.
#pragma once

#include <filesystem>
#include <string>

namespace zarno::platform {

// Makes a new folder named `prefix` and a random part below the system's temporary folder, for
// the current user alone (mode 700; on Windows a protected access list its files inherit), and
// returns its path; throws std::runtime_error naming it when it cannot.
std::filesystem::path MakeTemporaryFolder(const std::string& prefix);

}  // namespace zarno::platform
