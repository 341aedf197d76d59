// Whether a library is loaded in this process, asked of the system's loader without loading it.
#pragma once

#include <string>

namespace tvx::app::testing {

bool IsLoadedInProcess(const std::string& path);

}  // namespace tvx::app::testing
