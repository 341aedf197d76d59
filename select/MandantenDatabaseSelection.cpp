#include "select/MandantenDatabaseSelection.h"

#include <algorithm>

#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "db/DatabaseError.h"

namespace zarno::select {

namespace {

// Entries the Oracle client writes for its own use; not databases an operator picks.
constexpr std::string_view kClientOwnAliases[] = {"EXTPROC_CONNECTION_DATA",
                                                  "ORACLR_CONNECTION_DATA"};

bool InRange(const std::vector<std::string>& lines, int index) {
  return index >= 0 && index < static_cast<int>(lines.size());
}

}  // namespace

std::vector<std::string> FilterClientAliases(const std::vector<std::string>& clientAliases) {
  std::vector<std::string> aliases;
  aliases.reserve(clientAliases.size());
  for (const auto& alias : clientAliases) {
    if (std::find(std::begin(kClientOwnAliases), std::end(kClientOwnAliases), alias) ==
        std::end(kClientOwnAliases)) {
      aliases.push_back(alias);
    }
  }
  return aliases;
}

std::string TenantEntry(const TenantRow& row) {
  return base::LeftPadCh(row.mandant, '0', 4) + "-" + row.bezeichnung;
}

std::int32_t TenantNumberOfEntry(std::string_view entry) {
  return base::value(entry.substr(0, entry.find('-')));
}

std::string LineText(const std::vector<std::string>& lines, int index) {
  return InRange(lines, index) ? lines[static_cast<std::size_t>(index)] : std::string();
}

int FindLine(const std::vector<std::string>& lines, std::string_view searchText) {
  const std::string wanted = base::UpperCase(base::Trim(searchText));
  if (wanted.empty()) return -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (base::UpperCase(lines[i]).find(wanted) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

MandantenDatabaseSelection::MandantenDatabaseSelection(
    const std::vector<std::string>& clientAliases, TenantSource& source,
    SelectionListener& listener)
    : AliasList_(FilterClientAliases(clientAliases)), source_(source), listener_(listener) {}

void MandantenDatabaseSelection::SelectFirstAlias() {
  if (AliasList_.empty()) return;
  SetSelection(0, tenantIndex_);
  LoadTenantsOfSelectedAlias();
}

void MandantenDatabaseSelection::LoadTenantsOfSelectedAlias() {
  if (loading_) {
    // Reached from the pending events of a running load: the same session is in use.
    loadRequestedWhileLoading_ = true;
    return;
  }
  struct LoadingFlag {
    MandantenDatabaseSelection& self;
    explicit LoadingFlag(MandantenDatabaseSelection& s) : self(s) { self.loading_ = true; }
    ~LoadingFlag() {
      self.loading_ = false;
      self.loadRequestedWhileLoading_ = false;
    }
  } flag(*this);
  do {
    loadRequestedWhileLoading_ = false;
    ReadTenantsOfSelectedAlias();
  } while (loadRequestedWhileLoading_);
}

void MandantenDatabaseSelection::ReadTenantsOfSelectedAlias() {
  if (!InRange(AliasList_, aliasIndex_)) return;
  const std::string alias = AliasList_[static_cast<std::size_t>(aliasIndex_)];
  try {
    if (source_.Connected()) source_.LogOff();
    source_.LogOn(alias);
  } catch (const db::EOracleError&) {
    return;  // silent: the tenants of the alias before stay listed
  }
  SelectedMandant_ = -1;
  MandantenList_.clear();
  tenantIndex_ = -1;
  listener_.TenantListChanged();
  listener_.ProcessPendingEvents();

  std::vector<std::string> entries;
  for (const auto& row : source_.ReadTenants()) entries.push_back(TenantEntry(row));
  source_.LogOff();

  MandantenList_ = std::move(entries);
  tenantIndex_ = MandantenList_.empty() ? -1 : 0;
  listener_.TenantListChanged();
}

std::string MandantenDatabaseSelection::AliasLine(int index) const {
  return LineText(AliasList_, index);
}

std::string MandantenDatabaseSelection::TenantLine(int index) const {
  return LineText(MandantenList_, index);
}

void MandantenDatabaseSelection::SearchAlias(std::string_view text) {
  const int found = FindLine(AliasList_, text);
  if (found >= 0) SetSelection(found, tenantIndex_);
}

void MandantenDatabaseSelection::SearchTenant(std::string_view text) {
  const int found = FindLine(MandantenList_, text);
  if (found >= 0) SetSelection(aliasIndex_, found);
}

void MandantenDatabaseSelection::Confirm() {
  if (InRange(AliasList_, aliasIndex_)) {
    SelectedAlias_ = AliasList_[static_cast<std::size_t>(aliasIndex_)];
  }
  if (InRange(MandantenList_, tenantIndex_)) {
    SelectedMandant_ = TenantNumberOfEntry(MandantenList_[static_cast<std::size_t>(tenantIndex_)]);
  }
}

void MandantenDatabaseSelection::ConfirmWithDefaults() {
  SelectedAlias_.clear();
  SelectedMandant_ = 1;
  Confirm();
}

void MandantenDatabaseSelection::Preselect(const std::string& datenbank, std::int32_t mandant) {
  const auto found = std::find(AliasList_.begin(), AliasList_.end(), datenbank);
  if (found != AliasList_.end()) {
    SetSelection(static_cast<int>(found - AliasList_.begin()), tenantIndex_);
    LoadTenantsOfSelectedAlias();
  }
  const auto tenant = std::find_if(
      MandantenList_.begin(), MandantenList_.end(),
      [mandant](const std::string& entry) { return TenantNumberOfEntry(entry) == mandant; });
  if (tenant != MandantenList_.end()) {
    SetSelection(aliasIndex_, static_cast<int>(tenant - MandantenList_.begin()));
  }
}

void MandantenDatabaseSelection::SelectAliasIndex(int index) {
  SetSelection(InRange(AliasList_, index) ? index : -1, tenantIndex_);
}

void MandantenDatabaseSelection::SelectTenantIndex(int index) {
  SetSelection(aliasIndex_, InRange(MandantenList_, index) ? index : -1);
}

void MandantenDatabaseSelection::SetSelection(int aliasIndex, int tenantIndex) {
  if (aliasIndex == aliasIndex_ && tenantIndex == tenantIndex_) return;
  aliasIndex_ = aliasIndex;
  tenantIndex_ = tenantIndex;
  listener_.SelectionChanged();
}

}  // namespace zarno::select
