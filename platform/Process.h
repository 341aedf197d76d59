// The running process: its current directory and its program file.
#pragma once

#include <string>
#include <system_error>

namespace tvx::platform {

// The current directory, or "" when it cannot be determined (removed meanwhile).
std::string CurrentDirectory();

// Makes path the current directory; on failure the directory stays and the error is returned.
// (Not named SetCurrentDirectory, which the Windows headers define as a macro.)
std::error_code ChangeCurrentDirectory(const std::string& path);

// The full path of the program file (/proc/self/exe), or "" when unknown.
std::string ModuleFileName();

// The folder of the program file with a trailing "/", or "" when unknown.
std::string ModuleFolder();

}  // namespace tvx::platform
