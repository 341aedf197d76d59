#include "datahub/ROTypeInfo.h"

#include <string>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROExceptions.h"

namespace zarno::datahub {

bool TROTypeInfo::DerivesFrom(const TROTypeInfo& ancestor) const noexcept {
  for (const TROTypeInfo* type = this; type != nullptr; type = type->parent_) {
    if (type == &ancestor) return true;
  }
  return false;
}

std::unique_ptr<TROComplexType> TROTypeInfo::Create() const {
  if (factory_ == nullptr) {
    throw EROException("Cannot create an instance of the abstract type \"" + std::string(name_) +
                       "\".");
  }
  return factory_();
}

std::unique_ptr<TROArray> TROTypeInfo::CreateArray() const {
  if (kind_ != TROTypeKind::List) {
    throw EROException("Type \"" + std::string(name_) + "\" is not a list type.");
  }
  std::unique_ptr<TROComplexType> created = Create();
  return std::unique_ptr<TROArray>(static_cast<TROArray*>(created.release()));
}

const TROTypeInfo& TextTypeInfo() noexcept {
  static const TROTypeInfo info("string", TROTypeKind::Text, nullptr, nullptr);
  return info;
}

}  // namespace zarno::datahub
