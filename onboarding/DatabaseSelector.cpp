#include "onboarding/DatabaseSelector.h"

#include "base/tvxstr.h"

namespace zarno::onboarding {

std::optional<DatabaseChoice> ChooseDatabase(DatabaseSelector& selector,
                                             std::string_view datenbankText,
                                             std::string_view tenantText) {
  const std::int32_t mandant = base::value(tenantText);
  if (selector.SelectNewDBAlias(std::string(datenbankText), mandant) !=
      DatabaseSelector::kSelectionOk)
    return std::nullopt;
  // A dialog that ends with OK but without an alias or a tenant (no alias listed, or an alias
  // without tenants gives -1) leaves that field as it was.
  const std::string alias = selector.SelectedAlias();
  const std::int32_t selectedTenant = selector.SelectedMandant();
  return DatabaseChoice{alias.empty() ? std::string(datenbankText) : alias,
                        selectedTenant < 1
                            ? std::string(tenantText)
                            : base::LeftPadCh(std::to_string(selectedTenant), '0', 4)};
}

}  // namespace zarno::onboarding
