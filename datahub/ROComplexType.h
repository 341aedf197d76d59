// The record base of the service contract and the generic record built on one descriptor table
// per type: element name and member, in declaration order. Reading, writing, copying and the
// alphabetical order are written once here for every record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datahub/ROSerializer.h"
#include "datahub/ROTypeInfo.h"

namespace zarno::datahub {

class TROComplexType {
 public:
  virtual ~TROComplexType() = default;
  TROComplexType(const TROComplexType&) = delete;
  TROComplexType& operator=(const TROComplexType&) = delete;

  // The record base's own description ("TROComplexType", abstract).
  static const TROTypeInfo& StaticTypeInfo() noexcept;
  virtual const TROTypeInfo& GetTypeInfo() const noexcept = 0;
  std::string_view ClassName() const noexcept;

  // Deep copy from aSource. The base raises EConvertError "Cannot assign a %s to a %s"
  // ("nil" for none) and copies nothing; each type adds its own copy.
  virtual void Assign(const TROComplexType* aSource);
  // Frees what the record owns besides its scalar fields (its nested lists).
  virtual void FreeInternalProperties() {}
  virtual void ReadComplex(ROSerializer& aSerializer) = 0;
  virtual void WriteComplex(ROSerializer& aSerializer) const = 0;

  // A new instance of the same type, assigned from this one; the caller owns it.
  std::unique_ptr<TROComplexType> Clone() const;

 protected:
  TROComplexType() = default;
  // The conversion error for assigning `source` to this object.
  [[noreturn]] void AssignError(const TROComplexType* source) const;
};

// One element of a record: its wire name and the member that holds it. The member's type gives
// the kind: string, Integer, Int64, DateTime, or an owned nested list of `listType`.
template <class R>
struct RecordField {
  using Member = std::variant<std::string R::*, std::int32_t R::*, std::int64_t R::*,
                              TDateTime R::*, std::unique_ptr<TROArray> R::*>;
  std::string_view name;
  Member member;
  const TROTypeInfo& (*listType)() = nullptr;
};

// Raises EROException "Unexpected class found in stream; class "%s" does not descend from "%s".".
[[noreturn]] void RaiseUnexpectedClass(std::string_view found, std::string_view expected);

// Hands a record or list read as TROComplexType over as a T (nullptr stays nullptr); raises the
// unexpected-class error when it is no T.
template <class T>
std::unique_ptr<T> OwnedAs(std::unique_ptr<TROComplexType> object) {
  if (object == nullptr) return nullptr;
  if (dynamic_cast<T*>(object.get()) == nullptr) {
    RaiseUnexpectedClass(object->ClassName(), T::StaticTypeInfo().Name());
  }
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// Positions of `names` sorted alphabetically without regard to case.
std::vector<std::size_t> AlphabeticalFieldOrder(std::span<const std::string_view> names);

// The generic record. D declares `static constexpr std::string_view kTypeName` and
// `static std::span<const RecordField<D>> Fields()` (declaration order) and befriends this base.
template <class D>
class TRORecord : public TROComplexType {
 public:
  static const TROTypeInfo& StaticTypeInfo() noexcept;
  const TROTypeInfo& GetTypeInfo() const noexcept override { return StaticTypeInfo(); }

  void Assign(const TROComplexType* aSource) override;
  void FreeInternalProperties() override;
  void ReadComplex(ROSerializer& aSerializer) override;
  void WriteComplex(ROSerializer& aSerializer) const override;

  std::unique_ptr<D> Clone() const {
    return std::unique_ptr<D>(static_cast<D*>(TROComplexType::Clone().release()));
  }

 protected:
  TRORecord() = default;

 private:
  // Declaration order when strict, else alphabetical; computed once per type.
  static std::span<const std::size_t> FieldOrder(bool strict);
};

// A scalar property over its field: Name() reads, SetName(v) writes, the field is fName.
#define ZARNO_RO_PROPERTY(Type, Name) \
 public:                              \
  const Type& Name() const noexcept { \
    return f##Name;                   \
  }                                   \
  void Set##Name(Type value) {        \
    f##Name = std::move(value);       \
  }                                   \
                                      \
 private:                             \
  Type f##Name {}

}  // namespace zarno::datahub
