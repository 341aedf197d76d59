// The eighteen operations of the TVXDataHUB contract as the simulator serves them.
#pragma once

#include <span>
#include <string_view>

namespace zarno::sim {

enum class ParamKind { kString, kDateTime, kRecord, kList };

struct SimParam {
  std::string_view name;
  ParamKind kind;
  std::string_view type;  // record or list type name; empty for strings and dates
};

struct SimOperation {
  std::string_view name;
  std::span<const SimParam> in;
  std::span<const SimParam> out;
  bool takesApiKey() const { return !in.empty() && in.front().name == "APIKey"; }
};

// All eighteen, in the order of the contract.
std::span<const SimOperation> SimOperations();
// Null when the contract has no operation of that name.
const SimOperation* FindSimOperation(std::string_view name);

// Element name of a list's items ("TOnboardInfo" for TOnboardingList, "string" for TCompanies).
std::string_view ListItemName(std::string_view listType);
// Element name of the items of a list nested in a record, found by the field's name
// ("AttachedFiles" holds "TFile"); "item" for a field the contract does not know.
std::string_view NestedListItemName(std::string_view fieldName);

// The fields of TOnboardInfo in declaration order.
std::span<const std::string_view> OnboardInfoFields();

}  // namespace zarno::sim
