// A registry with the keys a test gives it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/Registry.h"

namespace zarno::test {

class FakeRegistry : public platform::Registry {
 public:
  // A key with a value, or with no value at all (nullopt).
  void AddKey(const std::string& key, std::optional<std::string> folder) { keys_[key] = folder; }
  bool KeyExists(platform::RegistryRoot root, const std::string& key) const override {
    return root == platform::RegistryRoot::LocalMachine && keys_.contains(key);
  }
  std::optional<std::string> ReadString(platform::RegistryRoot root, const std::string& key,
                                        const std::string& valueName) const override {
    if (!KeyExists(root, key) || valueName != "TargetDir_x86") return std::nullopt;
    return keys_.at(key);
  }

 private:
  std::map<std::string, std::optional<std::string>> keys_;
};

}  // namespace zarno::test
