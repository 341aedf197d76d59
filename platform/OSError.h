// An operating-system error raised on purpose, as the system would report it.
#pragma once

#include <stdexcept>
#include <string>

namespace zarno::platform {

// The code the system loader gives for an entry point that a library does not export
// (ERROR_PROC_NOT_FOUND on Windows); used on every system so the texts stay the same.
inline constexpr int kErrorProcedureNotFound = 127;

class EOSError : public std::runtime_error {
 public:
  // "System Error.  Code: <code>.\n<system text>"
  EOSError(int code, const std::string& systemText)
      : std::runtime_error("System Error.  Code: " + std::to_string(code) + ".\n" + systemText),
        ErrorCode(code) {}
  int ErrorCode;
};

}  // namespace zarno::platform
