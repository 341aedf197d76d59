#include "onboarding/DatabaseSelector.h"

#include "base/tvxstr.h"

namespace tvx::onboarding {

std::optional<DatabaseChoice> ChooseDatabase(DatabaseSelector& selector,
                                             std::string_view datenbankText,
                                             std::string_view mandantText) {
  const std::int32_t mandant = base::value(mandantText);
  if (selector.SelectNewDBAlias(std::string(datenbankText), mandant) !=
      DatabaseSelector::kSelectionOk)
    return std::nullopt;
  // A dialog that ends with OK but without an alias or a tenant (no alias listed, or an alias
  // without tenants gives -1) leaves that field as it was.
  const std::string alias = selector.SelectedAlias();
  const std::int32_t selectedMandant = selector.SelectedMandant();
  return DatabaseChoice{alias.empty() ? std::string(datenbankText) : alias,
                        selectedMandant < 1
                            ? std::string(mandantText)
                            : base::LeftPadCh(std::to_string(selectedMandant), '0', 4)};
}

}  // namespace tvx::onboarding
