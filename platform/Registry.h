// Read-only access to the system registry. Linux has none: SystemRegistry() opens no key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarno::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

class Registry {
 public:
  virtual ~Registry() = default;
  // Whether the key exists and opens for reading.
  virtual bool KeyExists(RegistryRoot root, const std::string& key) const = 0;
  // A text value of an existing key; nothing when the key or the value is missing.
  virtual std::optional<std::string> ReadString(RegistryRoot root, const std::string& key,
                                                const std::string& valueName) const = 0;
  // The names of the key's subkeys, in the registry's order; none when the key is missing.
  virtual std::vector<std::string> SubkeyNames(RegistryRoot, const std::string&) const {
    return {};
  }
};

// The registry of this system (on Linux one without keys).
std::unique_ptr<Registry> SystemRegistry();

}  // namespace zarno::platform
