#include "platform/Environment.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/windows/WindowsText.h"

namespace zarno::platform {

// From the process's block, which holds a variable set and empty (the C runtime's copy drops it).
std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wideName = WideFromUtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return Utf8FromWide(value);
    }
    value.resize(length);  // the size it needs, its terminating null included
  }
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  // Both the C runtime's copy (getenv) and the process's block (children, the system's calls).
  const std::wstring entry = WideFromUtf8(std::string(name) + "=" + value);
  ::_wputenv(entry.c_str());
  ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
}

void UnsetEnvironmentValue(const char* name) {
  // "NAME=" removes the C runtime's copy; no value removes the process's.
  const std::wstring wideName = WideFromUtf8(name);
  ::_wputenv((wideName + L"=").c_str());
  ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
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

namespace {

// Removes the entries of variable `name`; names of Windows variables ignore case.
void EraseVariable(std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  std::erase_if(environment, [&prefix](const std::string& entry) {
    return entry.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), entry.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> environment = CurrentEnvironment();
  EraseVariable(environment, name);
  environment.push_back(name + "=" + value);
  return environment;
}

std::vector<std::string> WithoutSecretVariables(std::vector<std::string> environment) {
  for (const char* name : kSecretVariables) EraseVariable(environment, name);
  return environment;
}

bool DesktopAvailable() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (station == nullptr ||
      !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
    return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace zarno::platform
