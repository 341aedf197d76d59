#include "datahub/ROComplexType.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "datahub/ROExceptions.h"

namespace zarno::datahub {
namespace {

char AsciiLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(std::string_view a, std::string_view b) noexcept {
  return std::ranges::lexicographical_compare(
      a, b, [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
}

}  // namespace

const TROTypeInfo& TROComplexType::StaticTypeInfo() noexcept {
  static const TROTypeInfo info("TROComplexType", TROTypeKind::Record, nullptr, nullptr);
  return info;
}

std::string_view TROComplexType::ClassName() const noexcept {
  return GetTypeInfo().Name();
}

void TROComplexType::Assign(const TROComplexType* aSource) {
  if (aSource == nullptr) AssignError(aSource);
}

void TROComplexType::AssignError(const TROComplexType* source) const {
  const std::string sourceName = source != nullptr ? std::string(source->ClassName()) : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + std::string(ClassName()));
}

std::unique_ptr<TROComplexType> TROComplexType::Clone() const {
  std::unique_ptr<TROComplexType> copy = GetTypeInfo().Create();
  copy->Assign(this);
  return copy;
}

void RaiseUnexpectedClass(std::string_view found, std::string_view expected) {
  throw EROException("Unexpected class found in stream; class \"" + std::string(found) +
                     "\" does not descend from \"" + std::string(expected) + "\".");
}

std::vector<std::size_t> AlphabeticalFieldOrder(std::span<const std::string_view> names) {
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(
      order, [&](std::size_t a, std::size_t b) { return LessIgnoringCase(names[a], names[b]); });
  return order;
}

}  // namespace zarno::datahub
