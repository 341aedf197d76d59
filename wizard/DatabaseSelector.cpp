#include "wizard/DatabaseSelector.h"

#include "config/tvxstr.h"

namespace tvx::wizard {

std::optional<DatabaseChoice> ChooseDatabase(DatabaseSelector& selector,
                                             std::string_view datenbankText,
                                             std::string_view mandantText) {
  const std::int32_t mandant = value(mandantText);
  if (selector.SelectNewDBAlias(std::string(datenbankText), mandant) !=
      DatabaseSelector::kSelectionOk)
    return std::nullopt;
  return DatabaseChoice{selector.SelectedAlias(),
                        LeftPadCh(std::to_string(selector.SelectedMandant()), '0', 4)};
}

}  // namespace tvx::wizard
