// The generic record code: member definitions of TRORecord<D>, driven by D's descriptor table.
// Included by the file that defines the descriptor tables, which instantiates it once per
// record type.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROPlainTextReader.h"

namespace zarno::datahub {
namespace detail {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers that do not yet deduce aggregate bases (clang 14).
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Moves a nested list read back into its field; the reader must hand back the declared list
// type or a descendant.
inline void StoreReadList(std::unique_ptr<TROArray>& field, std::unique_ptr<TROArray> list,
                          const TROTypeInfo& listType) {
  if (list && !list->GetTypeInfo().DerivesFrom(listType)) {
    RaiseUnexpectedClass(list->ClassName(), listType.Name());
  }
  field = std::move(list);
}

}  // namespace detail

template <class D>
const TROTypeInfo& TRORecord<D>::StaticTypeInfo() noexcept {
  static const TROTypeInfo info(
      D::kTypeName, TROTypeKind::Record, &TROComplexType::StaticTypeInfo(),
      []() -> std::unique_ptr<TROComplexType> { return std::make_unique<D>(); });
  return info;
}

template <class D>
std::span<const std::size_t> TRORecord<D>::FieldOrder(bool strict) {
  static const std::vector<std::size_t> declaration = [] {
    std::vector<std::size_t> order(D::Fields().size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  }();
  static const std::vector<std::size_t> alphabetical = [] {
    std::vector<std::string_view> names;
    for (const RecordField<D>& field : D::Fields()) names.push_back(field.name);
    return AlphabeticalFieldOrder(names);
  }();
  return strict ? declaration : alphabetical;
}

template <class D>
void TRORecord<D>::WriteComplex(ROSerializer& aSerializer) const {
  const bool strict = aSerializer.GetRecordStrictOrder();
  if (strict) aSerializer.ChangeClass(GetTypeInfo());
  const D& self = static_cast<const D&>(*this);
  const auto fields = D::Fields();
  for (const std::size_t position : FieldOrder(strict)) {
    const RecordField<D>& field = fields[position];
    const std::string_view name = field.name;
    std::visit(detail::Overloaded{
                   [&](std::string D::*m) { aSerializer.WriteUnicodeString(name, self.*m); },
                   [&](std::int32_t D::*m) { aSerializer.WriteInteger(name, self.*m); },
                   [&](std::int64_t D::*m) { aSerializer.WriteInt64(name, self.*m); },
                   [&](TDateTime D::*m) { aSerializer.WriteDateTime(name, self.*m); },
                   [&](std::unique_ptr<TROArray> D::*m) {
                     aSerializer.WriteArray(name, (self.*m).get(), field.listType());
                   },
               },
               field.member);
  }
}

template <class D>
void TRORecord<D>::ReadComplex(ROSerializer& aSerializer) {
  D& self = static_cast<D&>(*this);
  const auto fields = D::Fields();
  // Each scalar is read into a working copy of the field, so a failed read keeps the field.
  auto readScalar = [&](auto D::*m, std::string_view name, auto read) {
    auto value = self.*m;
    (aSerializer.*read)(name, value, -1);
    self.*m = std::move(value);
  };
  auto readField = [&](const RecordField<D>& field) {
    const std::string_view name = field.name;
    std::visit(
        detail::Overloaded{
            [&](std::string D::*m) { readScalar(m, name, &ROSerializer::ReadUnicodeString); },
            [&](std::int32_t D::*m) { readScalar(m, name, &ROSerializer::ReadInteger); },
            [&](std::int64_t D::*m) { readScalar(m, name, &ROSerializer::ReadInt64); },
            [&](TDateTime D::*m) { readScalar(m, name, &ROSerializer::ReadDateTime); },
            [&](std::unique_ptr<TROArray> D::*m) {
              // The reader works on the field itself: it replaces the list (freeing the
              // current one) or leaves it when it fails.
              std::unique_ptr<TROArray> list = std::move(self.*m);
              try {
                aSerializer.ReadArray(name, field.listType(), list, -1);
              } catch (...) {
                self.*m = std::move(list);
                throw;
              }
              detail::StoreReadList(self.*m, std::move(list), field.listType());
            },
        },
        field.member);
  };
  const std::span<const std::size_t> order = FieldOrder(aSerializer.GetRecordStrictOrder());
  ROPlainTextReader* const plainTexts = aSerializer.PlainTextReader();
  std::size_t next = 0;
  while (next < order.size()) {
    if (plainTexts != nullptr) {
      // The text fields from `next` on go to the reader's shortcut as one run first.
      ROPlainTextReader::TextField texts[16];
      std::size_t run = 0;
      while (run < std::size(texts) && next + run < order.size()) {
        const RecordField<D>& field = fields[order[next + run]];
        const auto* text = std::get_if<std::string D::*>(&field.member);
        if (text == nullptr) break;
        texts[run++] = {field.name, &(self.**text)};
      }
      if (run > 0) {
        const std::size_t read = plainTexts->ReadPlainTextFields(std::span(texts, run));
        next += read;
        if (read == run) continue;
      }
    }
    readField(fields[order[next++]]);
  }
}

template <class D>
void TRORecord<D>::Assign(const TROComplexType* aSource) {
  TROComplexType::Assign(aSource);
  const D* source = dynamic_cast<const D*>(aSource);
  if (source == nullptr || source == this) return;
  D& self = static_cast<D&>(*this);
  for (const RecordField<D>& field : D::Fields()) {
    std::visit(detail::Overloaded{
                   [&](std::unique_ptr<TROArray> D::*m) {
                     const TROArray* from = (source->*m).get();
                     if (from == nullptr) {
                       (self.*m).reset();
                     } else if (self.*m) {
                       (self.*m)->Assign(from);
                     } else {
                       std::unique_ptr<TROComplexType> copy = from->Clone();
                       (self.*m).reset(static_cast<TROArray*>(copy.release()));
                     }
                   },
                   [&](auto D::*m) { self.*m = source->*m; },
               },
               field.member);
  }
}

template <class D>
void TRORecord<D>::FreeInternalProperties() {
  D& self = static_cast<D&>(*this);
  for (const RecordField<D>& field : D::Fields()) {
    if (auto* list = std::get_if<std::unique_ptr<TROArray> D::*>(&field.member)) {
      (self.**list).reset();
    }
  }
}

}  // namespace zarno::datahub
