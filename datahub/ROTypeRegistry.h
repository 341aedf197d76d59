// The type registry: record and list types by namespace, in registration order, and proxy
// classes by interface identifier. The message reader finds the type named in a response here.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::datahub {

class TROTypeInfo;

// A service proxy class as the registry holds it. The module that implements the proxy
// derives from it and adds its factory; the registry only files it under its interface id.
class TROProxyClass {
 public:
  virtual ~TROProxyClass() = default;
  // The proxy's class name, e.g. "TTVXDataHUB_Proxy".
  virtual std::string_view ClassName() const = 0;
};

class TROTypeRegistry {
 public:
  // The process-wide registry that the start sequence fills.
  static TROTypeRegistry& Global();

  // Appends `type` to `nameSpace`. Throws EROException when a type of that name is already
  // registered there.
  void RegisterType(const TROTypeInfo& type, std::string_view nameSpace);
  // Removes `type` from `nameSpace`; nothing happens when it is not registered there.
  void UnregisterType(const TROTypeInfo& type, std::string_view nameSpace);
  // The type of exactly this name (case-sensitive) in the first of `namespaces` that has one;
  // nullptr when none has.
  const TROTypeInfo* FindType(std::string_view name, std::span<const std::string> namespaces) const;
  // The types of `nameSpace` in registration order.
  std::vector<const TROTypeInfo*> RegisteredTypes(std::string_view nameSpace) const;

  // Files `proxyClass` under `interfaceId` ("{7B847E0C-...}", compared without regard to
  // case). Throws EROException when that id already has a proxy class.
  void RegisterProxyClass(std::string_view interfaceId, const TROProxyClass& proxyClass);
  void UnregisterProxyClass(std::string_view interfaceId);
  const TROProxyClass* FindProxyClass(std::string_view interfaceId) const;

 private:
  struct TypeEntry {
    std::string nameSpace;
    const TROTypeInfo* type;
  };
  struct ProxyEntry {
    std::string interfaceId;
    const TROProxyClass* proxyClass;
  };

  mutable std::mutex mutex_;
  std::vector<TypeEntry> types_;
  std::vector<ProxyEntry> proxies_;
};

}  // namespace zarno::datahub
