#include "datahub/ROTypeRegistry.h"

#include <algorithm>
#include <string>

#include "datahub/ROExceptions.h"
#include "datahub/ROTypeInfo.h"

namespace zarno::datahub {
namespace {

bool SameInterfaceId(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

}  // namespace

TROTypeRegistry& TROTypeRegistry::Global() {
  static TROTypeRegistry registry;
  return registry;
}

void TROTypeRegistry::RegisterType(const TROTypeInfo& type, std::string_view nameSpace) {
  std::lock_guard lock(mutex_);
  for (const TypeEntry& entry : types_) {
    if (entry.nameSpace == nameSpace && entry.type->Name() == type.Name()) {
      throw EROException("Type \"" + std::string(type.Name()) +
                         "\" is already registered in namespace \"" + std::string(nameSpace) +
                         "\".");
    }
  }
  types_.push_back({std::string(nameSpace), &type});
}

void TROTypeRegistry::UnregisterType(const TROTypeInfo& type, std::string_view nameSpace) {
  std::lock_guard lock(mutex_);
  std::erase_if(types_, [&](const TypeEntry& entry) {
    return entry.nameSpace == nameSpace && entry.type == &type;
  });
}

const TROTypeInfo* TROTypeRegistry::FindType(std::string_view name,
                                             std::span<const std::string> namespaces) const {
  std::lock_guard lock(mutex_);
  for (const std::string& nameSpace : namespaces) {
    for (const TypeEntry& entry : types_) {
      if (entry.nameSpace == nameSpace && entry.type->Name() == name) return entry.type;
    }
  }
  return nullptr;
}

std::vector<const TROTypeInfo*> TROTypeRegistry::RegisteredTypes(std::string_view nameSpace) const {
  std::lock_guard lock(mutex_);
  std::vector<const TROTypeInfo*> result;
  for (const TypeEntry& entry : types_) {
    if (entry.nameSpace == nameSpace) result.push_back(entry.type);
  }
  return result;
}

void TROTypeRegistry::RegisterProxyClass(std::string_view interfaceId,
                                         const TROProxyClass& proxyClass) {
  std::lock_guard lock(mutex_);
  for (const ProxyEntry& entry : proxies_) {
    if (SameInterfaceId(entry.interfaceId, interfaceId)) {
      throw EROException("A proxy class is already registered for interface " +
                         std::string(interfaceId) + ".");
    }
  }
  proxies_.push_back({std::string(interfaceId), &proxyClass});
}

void TROTypeRegistry::UnregisterProxyClass(std::string_view interfaceId) {
  std::lock_guard lock(mutex_);
  std::erase_if(proxies_, [&](const ProxyEntry& entry) {
    return SameInterfaceId(entry.interfaceId, interfaceId);
  });
}

const TROProxyClass* TROTypeRegistry::FindProxyClass(std::string_view interfaceId) const {
  std::lock_guard lock(mutex_);
  for (const ProxyEntry& entry : proxies_) {
    if (SameInterfaceId(entry.interfaceId, interfaceId)) return entry.proxyClass;
  }
  return nullptr;
}

}  // namespace zarno::datahub
