#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Environment.h"
#include "platform/WindowsText.h"

namespace tvx::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromWide(value);
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  // Both the C runtime's copy (getenv) and the process's block (children, the system's calls).
  const std::wstring entry = WideFromUtf8(std::string(name) + "=" + value);
  ::_wputenv(entry.c_str());
  ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (!block) return environment;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Entries like "=C:=C:\\" hold the current folders of drives, no variables.
    if (entry[0] != L'=') environment.push_back(Utf8FromWide(entry));
  }
  ::FreeEnvironmentStringsW(block);
  return environment;
}

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> environment = CurrentEnvironment();
  const std::string prefix = name + "=";
  // Names of Windows variables ignore case.
  std::erase_if(environment, [&prefix](const std::string& entry) {
    return entry.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), entry.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
  environment.push_back(prefix + value);
  return environment;
}

}  // namespace tvx::platform
