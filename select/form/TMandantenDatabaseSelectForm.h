// TMandantenDatabaseSelectForm: the modal dialog in which the operator picks a database alias
// and a tenant. The lists and the choice live in MandantenDatabaseSelection; this window shows
// them and forwards its events there.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "onboarding/DatabaseSelector.h"
#include "select/MandantenDatabaseSelection.h"

class QFrame;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QSplitter;

namespace zarno::select::form {

class VirtualListModel;

class TMandantenDatabaseSelectForm : public QDialog,
                                     public onboarding::DatabaseSelector,
                                     private SelectionListener {
  Q_OBJECT

 public:
  // clientAliases: the Oracle client's alias list; source: the dialog's own session. Logs on to
  // the first alias and loads its tenants; an error of that load is shown and the dialog opens.
  // A child of owner's; whoever creates it frees it before owner goes.
  TMandantenDatabaseSelectForm(QWidget& owner, const std::vector<std::string>& clientAliases,
                               std::unique_ptr<TenantSource> source);
  // Logs a session still connected after a failed tenant query off.
  ~TMandantenDatabaseSelectForm() override;

  // Preselects Datenbank (exact) and Mandant, shows the dialog modally and returns 1 after OK
  // or a double-click, 2 after "Abbruch"; OK or a double-click while an alias's tenants load
  // takes effect when the load ends. An error loading the alias's tenants is shown and the
  // dialog opens all the same.
  int SelectNewDBAlias(const std::string& Datenbank, std::int32_t Mandant) override;
  std::string SelectedAlias() const override;
  std::int32_t SelectedMandant() const override;

  static constexpr int kLineHeight = 16;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public slots:
  // Closing by any other way than the two buttons counts as "Abbruch".
  void reject() override;

 private:
  void BuildLayout();
  void ConnectEvents();
  void CentreOnOwner();

  void FormCreate();
  void FormActivate();
  void FormDestroy();
  void DatenbankVirtualListBoxClick();
  QString DatenbankVirtualListBoxData(int index) const;
  QString MandantenVirtualListBoxData(int index) const;
  void DatenbankVirtualListBoxDblClick();
  void MandantenVirtualListBoxDblClick();
  void cxEditDatabaseKeyDown(int key);
  void cxEditMandantenKeyDown(int key);
  void BitBtn1Click();
  void BitBtn2Click();

  // SelectionListener
  void TenantListChanged() override;
  void SelectionChanged() override;
  void ProcessPendingEvents() override;

  // OK and the double-clicks: while the tenants of an alias load, the confirmation waits for
  // the load's end, so it takes the alias with its tenants as they are then.
  enum class Confirmation { kNone, kSelected, kWithDefaults };
  void ConfirmOnceLoaded(Confirmation confirmation);
  void Cancel();

  void ShowSelection();
  void AliasRowChangedByUser(const QModelIndex& current);
  void AliasRowClicked(const QModelIndex& index);

  QWidget& owner_;
  std::unique_ptr<TenantSource> source_;
  MandantenDatabaseSelection selection_;
  bool showingSelection_ = false;  // views being set from the selection, not by the operator
  int aliasSelectionsRun_ = 0;
  int aliasSelectionsAtPress_ = 0;
  bool loadingTenants_ = false;  // a load started here runs, its pending events being handled
  Confirmation deferredConfirmation_ = Confirmation::kNone;

  VirtualListModel* aliasModel_ = nullptr;
  VirtualListModel* tenantModel_ = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QFrame* Panel4 = nullptr;
  QSplitter* cxSplitter1 = nullptr;
  QLineEdit* cxEditDatabase = nullptr;
  QLineEdit* cxEditMandanten = nullptr;
  QListView* DatenbankVirtualListBox = nullptr;
  QListView* MandantenVirtualListBox = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
};

}  // namespace zarno::select::form
