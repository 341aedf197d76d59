// The list logic of the database and tenant selection dialog: the alias list, the tenants
// behind the selected alias, the two searches and the choice handed back. Plain C++; the dialog
// window only shows what this holds and forwards its events here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::select {

// One row of the tenant query: the tenant number as text and the tenant's name.
struct TenantRow {
  std::string mandant;      // MANDANT
  std::string bezeichnung;  // BEZEICHNUNG
};

// The dialog's own database session under the internal account, connected only while the
// tenants of an alias are read.
class TenantSource {
 public:
  virtual ~TenantSource() = default;
  virtual bool Connected() const = 0;
  virtual void LogOff() = 0;
  // Logs on to `alias` as the internal account; throws EOracleError when that fails.
  virtual void LogOn(const std::string& alias) = 0;
  // Runs the tenant query on the connected session; rows in the query's order.
  virtual std::vector<TenantRow> ReadTenants() = 0;
};

// What the list logic tells the window it works for.
class SelectionListener {
 public:
  virtual ~SelectionListener() = default;
  // The tenant lines were replaced: the line count, every line and the selected tenant may
  // differ.
  virtual void TenantListChanged() = 0;
  // The selected alias or tenant line changed.
  virtual void SelectionChanged() = 0;
  // Handles the window's pending events once, so an emptied list is repainted before a query.
  virtual void ProcessPendingEvents() = 0;
};

// The aliases the dialog offers: the client's list in its order, without the two entries the
// Oracle client defines for itself (exact, case-sensitive comparison).
std::vector<std::string> FilterClientAliases(const std::vector<std::string>& clientAliases);

// "0007-Muster": the number padded with "0" to four characters, "-", the name.
std::string TenantEntry(const TenantRow& row);

// The tenant number of an entry: `value` of the text before its first "-" (so 12345 stays 12345).
std::int32_t TenantNumberOfEntry(std::string_view entry);

// The line of `lines` with that index, or the empty text for any index outside the list.
std::string LineText(const std::vector<std::string>& lines, int index);

// The first line whose upper-case text contains the trimmed, upper-cased search text; -1 when
// none does or the search text is empty.
int FindLine(const std::vector<std::string>& lines, std::string_view searchText);

class MandantenDatabaseSelection {
 public:
  // `source` and `listener` must outlive this object.
  MandantenDatabaseSelection(const std::vector<std::string>& clientAliases, TenantSource& source,
                             SelectionListener& listener);

  // At the dialog's creation: selects the first alias and loads its tenants (nothing with an
  // empty alias list).
  void SelectFirstAlias();

  // The operator selected an alias: logs on to it, reads its tenants and logs off again. A refused
  // logon ends it silently with the earlier tenants kept; a failing query leaves the session
  // connected and the tenant list empty, and the error passes. Asked for again while it processes
  // pending events, it runs once more afterwards for the alias then selected instead of nesting.
  void LoadTenantsOfSelectedAlias();

  // The text of a line of the alias list and of the tenant list.
  std::string AliasLine(int index) const;
  std::string TenantLine(int index) const;

  // Enter in a search field: selects the first matching line; the alias search loads nothing.
  void SearchAlias(std::string_view text);
  void SearchTenant(std::string_view text);

  // OK: takes the selected alias and tenant into the result where a line is selected.
  void Confirm();
  // Double-click on either list: the result becomes "" and 1, then as OK.
  void ConfirmWithDefaults();

  // Selects the first alias equal to `datenbank` (exact) and loads its tenants, then selects the
  // first tenant whose number is `mandant`. Errors of the load pass.
  void Preselect(const std::string& datenbank, std::int32_t mandant);

  // Line selection as the user changes it; out-of-range indexes select nothing (-1).
  void SelectAliasIndex(int index);
  void SelectTenantIndex(int index);

  int AliasIndex() const { return aliasIndex_; }
  int TenantIndex() const { return tenantIndex_; }
  int AliasCount() const { return static_cast<int>(AliasList_.size()); }
  int TenantCount() const { return static_cast<int>(MandantenList_.size()); }
  const std::string& SelectedAlias() const { return SelectedAlias_; }
  std::int32_t SelectedMandant() const { return SelectedMandant_; }

 private:
  void ReadTenantsOfSelectedAlias();
  void SetSelection(int aliasIndex, int tenantIndex);

  std::vector<std::string> AliasList_;
  std::vector<std::string> MandantenList_;
  std::string SelectedAlias_;
  std::int32_t SelectedMandant_ = 0;
  int aliasIndex_ = -1;
  int tenantIndex_ = -1;
  bool loading_ = false;
  bool loadRequestedWhileLoading_ = false;
  TenantSource& source_;
  SelectionListener& listener_;
};

}  // namespace zarno::select
