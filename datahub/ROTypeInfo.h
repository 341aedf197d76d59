// Type descriptions of the service records and lists: name, kind, ancestor, item type and a
// factory. One description exists per type, for the life of the program.
#pragma once

#include <memory>
#include <string_view>

namespace zarno::datahub {

class TROComplexType;
class TROArray;

enum class TROTypeKind {
  Record,  // a record type (TROComplexType descendant)
  List,    // a list type (TROArray descendant), which is a record type too
  Text,    // the text items of TCompanies; not a class, never created
};

class TROTypeInfo {
 public:
  using Factory = std::unique_ptr<TROComplexType> (*)();

  // `parent` is the ancestor type (nullptr for the root); `factory` nullptr marks an abstract
  // type; `itemType` is the item type of a list.
  TROTypeInfo(std::string_view name, TROTypeKind kind, const TROTypeInfo* parent, Factory factory,
              const TROTypeInfo* itemType = nullptr) noexcept
      : name_(name), kind_(kind), parent_(parent), factory_(factory), itemType_(itemType) {}
  TROTypeInfo(const TROTypeInfo&) = delete;
  TROTypeInfo& operator=(const TROTypeInfo&) = delete;

  std::string_view Name() const noexcept { return name_; }
  TROTypeKind Kind() const noexcept { return kind_; }
  const TROTypeInfo* Parent() const noexcept { return parent_; }
  const TROTypeInfo* ItemType() const noexcept { return itemType_; }
  bool IsAbstract() const noexcept { return factory_ == nullptr; }
  bool IsList() const noexcept { return kind_ == TROTypeKind::List; }

  // True when this type is `ancestor` or descends from it.
  bool DerivesFrom(const TROTypeInfo& ancestor) const noexcept;

  // A new empty instance. Throws EROException for an abstract type or the text type.
  std::unique_ptr<TROComplexType> Create() const;
  // A new empty list. Throws EROException when this is not a concrete list type.
  std::unique_ptr<TROArray> CreateArray() const;

 private:
  std::string_view name_;
  TROTypeKind kind_;
  const TROTypeInfo* parent_;
  Factory factory_;
  const TROTypeInfo* itemType_;
};

// The description of the text items of TCompanies, named "string".
const TROTypeInfo& TextTypeInfo() noexcept;

}  // namespace zarno::datahub
