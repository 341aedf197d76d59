#include "platform/Registry.h"

namespace zarno::platform {
namespace {

class EmptyRegistry final : public Registry {
 public:
  bool KeyExists(RegistryRoot, const std::string&) const override { return false; }
  std::optional<std::string> ReadString(RegistryRoot, const std::string&,
                                        const std::string&) const override {
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Registry> SystemRegistry() {
  return std::make_unique<EmptyRegistry>();
}

}  // namespace zarno::platform
