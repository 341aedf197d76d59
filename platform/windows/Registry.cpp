#include "platform/Registry.h"

#include <windows.h>

#include <iterator>

#include "platform/windows/WindowsText.h"

namespace zarno::platform {
namespace {

// A key opened for reading, closed when the object goes.
class OpenKey {
 public:
  OpenKey(RegistryRoot root, const std::string& key) {
    HKEY rootKey = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // The key names say which view they mean (Wow6432Node for the 32-bit one), so the registry's
    // redirection for a 32-bit process is not relied on.
    if (::RegOpenKeyExW(rootKey, WideFromUtf8(key).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class WindowsRegistry final : public Registry {
 public:
  bool KeyExists(RegistryRoot root, const std::string& key) const override {
    return OpenKey(root, key).get() != nullptr;
  }

  std::optional<std::string> ReadString(RegistryRoot root, const std::string& key,
                                        const std::string& valueName) const override {
    const OpenKey opened(root, key);
    if (!opened.get()) return std::nullopt;
    const std::wstring name = WideFromUtf8(valueName);
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(value.data()), &read) != ERROR_SUCCESS)
      return std::nullopt;
    // The stored text may or may not end in a zero.
    value.resize(read / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return Utf8FromWide(value);
  }

  std::vector<std::string> SubkeyNames(RegistryRoot root, const std::string& key) const override {
    const OpenKey opened(root, key);
    std::vector<std::string> names;
    if (!opened.get()) return names;
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];  // the longest key name the registry allows is 255 characters
      DWORD length = static_cast<DWORD>(std::size(name));
      if (::RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      names.push_back(Utf8FromWide(std::wstring_view(name, length)));
    }
    return names;
  }
};

}  // namespace

std::unique_ptr<Registry> SystemRegistry() {
  return std::make_unique<WindowsRegistry>();
}

}  // namespace zarno::platform
