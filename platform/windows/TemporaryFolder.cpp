#include "platform/TemporaryFolder.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <stdexcept>

#include "platform/Random.h"
#include "platform/windows/WindowsSecurity.h"
#include "platform/windows/WindowsText.h"

namespace zarno::platform {

std::filesystem::path MakeTemporaryFolder(const std::string& prefix) {
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  // The current user's alone, inherited by what it will hold, as mode 700 is on Linux.
  const SecurityDescriptor descriptor = PrivateDescriptor(FileReaders::OwnerOnly, true);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  // A random name taken by another folder is drawn again; a few draws are plenty.
  constexpr int kAttempts = 8;
  DWORD error = ERROR_ALREADY_EXISTS;
  std::filesystem::path folder;
  for (int attempt = 0; attempt < kAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
    std::array<std::byte, 6> random{};
    RandomBytes(random);
    std::string name = prefix;
    for (std::byte b : random) {
      constexpr char kDigits[] = "0123456789abcdef";
      name += kDigits[std::to_integer<unsigned>(b) >> 4];
      name += kDigits[std::to_integer<unsigned>(b) & 0xf];
    }
    folder = parent / WideFromUtf8(name);
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return folder;
    error = ::GetLastError();
  }
  throw std::runtime_error("cannot make " + Utf8FromWide(folder.wstring()) + ": " +
                           SystemErrorText(error));
}

}  // namespace zarno::platform
