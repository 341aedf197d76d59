// What the wizard needs of the database and tenant selection dialog, and the steps of the
// ellipsis button of EditDatenbank over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarno::onboarding {

// The selection dialog as the wizard uses it: created for one choice, then freed.
class DatabaseSelector {
 public:
  // The result of SelectNewDBAlias after OK or a double-click ("Abbruch" gives 2).
  static constexpr int kSelectionOk = 1;

  virtual ~DatabaseSelector() = default;
  // Preselects alias and tenant, shows the dialog modally and returns its result.
  virtual int SelectNewDBAlias(const std::string& Datenbank, std::int32_t Mandant) = 0;
  // The choice, valid after the result kSelectionOk.
  virtual std::string SelectedAlias() const = 0;
  virtual std::int32_t SelectedMandant() const = 0;
};

// The new texts of EditDatenbank and EditMandant.
struct DatabaseChoice {
  std::string datenbank;
  std::string mandant;  // padded on the left with "0" to four digits ("0012")
};

// Asks selector with the fields' current texts (the tenant read with value); the new field
// texts after OK, none after any other result.
std::optional<DatabaseChoice> ChooseDatabase(DatabaseSelector& selector,
                                             std::string_view datenbankText,
                                             std::string_view tenantText);

}  // namespace zarno::onboarding
