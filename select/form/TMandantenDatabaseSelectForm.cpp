#include "select/form/TMandantenDatabaseSelectForm.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "base/ErrorGuard.h"
#include "base/MessageBox.h"
#include "wizard/Office2019Skin.h"

namespace zarno::select::form {

// A list that holds only its line count and asks for each line's text, at a fixed line height.
class VirtualListModel : public QAbstractListModel {
 public:
  using LineText = std::function<QString(int)>;

  VirtualListModel(LineText lineText, QObject* parent)
      : QAbstractListModel(parent), lineText_(std::move(lineText)) {}

  void SetCount(int count) {
    beginResetModel();
    count_ = count;
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return lineText_(index.row());
    if (role == Qt::SizeHintRole) return QSize(0, TMandantenDatabaseSelectForm::kLineHeight);
    return {};
  }

 private:
  LineText lineText_;
  int count_ = 0;
};

namespace {

constexpr int kClientWidth = 784;
constexpr int kClientHeight = 564;
constexpr int kPanel1Width = 390;
constexpr int kSplitterWidth = 10;
constexpr int kPanel2Height = 43;
constexpr int kPanel4Width = 245;
constexpr int kButtonWidth = 115;
constexpr int kButtonHeight = 33;
constexpr int kButtonGap = 7;

bool IsEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QFrame* NewPanel(const char* name, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::NoFrame);
  return panel;
}

QListView* NewVirtualListBox(const char* name, VirtualListModel* model, QWidget* parent) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  list->setModel(model);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

QLineEdit* NewSearchField(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  wizard::EnableFocusHighlight(*field);
  return field;
}

QPushButton* NewButton(const char* name, const QString& text, QStyle::StandardPixmap icon,
                       QWidget* parent) {
  auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  button->setObjectName(name);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  // Neither button may take Enter: the search fields and lists use it.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A layout that stacks its widgets top to bottom, without margins or gaps.
QVBoxLayout* NewStack(QWidget& owner) {
  auto* layout = new QVBoxLayout(&owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The line texts of a list as its view asks for them, each asked under the error guard: an
// error shows its box and gives an empty line.
VirtualListModel::LineText GuardedLineText(VirtualListModel::LineText lineText) {
  return [lineText = std::move(lineText)](int index) {
    QString text;
    base::Guarded([&] { text = lineText(index); });
    return text;
  };
}

void ShowRow(QListView& list, int row) {
  if (row < 0) {
    list.selectionModel()->clear();
    return;
  }
  const QModelIndex index = list.model()->index(row, 0);
  list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  list.scrollTo(index);
}

}  // namespace

TMandantenDatabaseSelectForm::TMandantenDatabaseSelectForm(
    QWidget& owner, const std::vector<std::string>& clientAliases,
    std::unique_ptr<TenantSource> source)
    : QDialog(&owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      owner_(owner),
      source_(std::move(source)),
      selection_(clientAliases, *source_, *this) {
  BuildLayout();
  ConnectEvents();
  aliasModel_->SetCount(selection_.AliasCount());
  base::Guarded([&] { FormCreate(); });
}

TMandantenDatabaseSelectForm::~TMandantenDatabaseSelectForm() {
  base::Guarded([&] { FormDestroy(); });
}

void TMandantenDatabaseSelectForm::BuildLayout() {
  setObjectName("MandantenDatabaseSelectForm");
  setWindowTitle(QStringLiteral("Auswahl Datenbank/Mandanten"));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);

  aliasModel_ = new VirtualListModel(
      GuardedLineText([this](int index) { return DatenbankVirtualListBoxData(index); }), this);
  tenantModel_ = new VirtualListModel(
      GuardedLineText([this](int index) { return MandantenVirtualListBoxData(index); }), this);

  cxSplitter1 = new QSplitter(Qt::Horizontal, this);
  cxSplitter1->setObjectName("cxSplitter1");
  cxSplitter1->setHandleWidth(kSplitterWidth);
  cxSplitter1->setChildrenCollapsible(false);

  Panel1 = NewPanel("Panel1", cxSplitter1);
  cxEditDatabase = NewSearchField("cxEditDatabase", Panel1);
  DatenbankVirtualListBox = NewVirtualListBox("DatenbankVirtualListBox", aliasModel_, Panel1);
  QVBoxLayout* leftLayout = NewStack(*Panel1);
  leftLayout->addWidget(cxEditDatabase);
  leftLayout->addWidget(DatenbankVirtualListBox);

  Panel3 = NewPanel("Panel3", cxSplitter1);
  cxEditMandanten = NewSearchField("cxEditMandanten", Panel3);
  MandantenVirtualListBox = NewVirtualListBox("MandantenVirtualListBox", tenantModel_, Panel3);
  QVBoxLayout* rightLayout = NewStack(*Panel3);
  rightLayout->addWidget(cxEditMandanten);
  rightLayout->addWidget(MandantenVirtualListBox);

  cxSplitter1->addWidget(Panel1);
  cxSplitter1->addWidget(Panel3);
  cxSplitter1->setStretchFactor(0, 0);
  cxSplitter1->setStretchFactor(1, 1);
  cxSplitter1->setSizes({kPanel1Width, kClientWidth - kPanel1Width - kSplitterWidth});

  Panel2 = NewPanel("Panel2", this);
  Panel2->setFixedHeight(kPanel2Height);
  Panel4 = NewPanel("Panel4", Panel2);
  Panel4->setFixedSize(kPanel4Width, kPanel2Height);
  auto* bottomLayout = new QHBoxLayout(Panel2);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->addStretch(1);
  bottomLayout->addWidget(Panel4);

  const int buttonTop = (kPanel2Height - kButtonHeight) / 2;
  const int buttonLeft = (kPanel4Width - 2 * kButtonWidth - kButtonGap) / 2;
  BitBtn1 = NewButton("BitBtn1", QStringLiteral("OK"), QStyle::SP_DialogOkButton, Panel4);
  BitBtn1->move(buttonLeft, buttonTop);
  BitBtn2 = NewButton("BitBtn2", QStringLiteral("Abbruch"), QStyle::SP_DialogCancelButton, Panel4);
  BitBtn2->move(buttonLeft + kButtonWidth + kButtonGap, buttonTop);

  QVBoxLayout* mainLayout = NewStack(*this);
  mainLayout->addWidget(cxSplitter1, 1);
  mainLayout->addWidget(Panel2);
}

void TMandantenDatabaseSelectForm::ConnectEvents() {
  connect(DatenbankVirtualListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            base::Guarded([&] { AliasRowChangedByUser(current); });
          });
  connect(DatenbankVirtualListBox, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { base::Guarded([&] { AliasRowClicked(index); }); });
  connect(MandantenVirtualListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            base::Guarded([&] {
              if (!showingSelection_) selection_.SelectTenantIndex(current.row());
            });
          });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { base::Guarded([&] { BitBtn1Click(); }); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { base::Guarded([&] { BitBtn2Click(); }); });
  for (QObject* watched :
       {static_cast<QObject*>(cxEditDatabase), static_cast<QObject*>(cxEditMandanten),
        static_cast<QObject*>(DatenbankVirtualListBox->viewport()),
        static_cast<QObject*>(MandantenVirtualListBox->viewport())}) {
    watched->installEventFilter(this);
  }
}

bool TMandantenDatabaseSelectForm::eventFilter(QObject* watched, QEvent* event) {
  bool consumed = false;
  base::Guarded([&] {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (watched == cxEditDatabase) {
        cxEditDatabaseKeyDown(key);
        consumed = IsEnterKey(key);
      } else if (watched == cxEditMandanten) {
        cxEditMandantenKeyDown(key);
        consumed = IsEnterKey(key);
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      if (watched == DatenbankVirtualListBox->viewport()) {
        aliasSelectionsAtPress_ = aliasSelectionsRun_;
      }
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // Anywhere in the list, also below the last line, as the list box reports it.
      if (watched == DatenbankVirtualListBox->viewport()) {
        DatenbankVirtualListBoxDblClick();
        consumed = true;
      } else if (watched == MandantenVirtualListBox->viewport()) {
        MandantenVirtualListBoxDblClick();
        consumed = true;
      }
    }
  });
  return consumed || QDialog::eventFilter(watched, event);
}

bool TMandantenDatabaseSelectForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) base::Guarded([&] { FormActivate(); });
  return QDialog::event(event);
}

void TMandantenDatabaseSelectForm::keyPressEvent(QKeyEvent* event) {
  base::Guarded([&] {
    // Neither Escape nor Enter closes the dialog; only the two buttons do.
    if (event->key() == Qt::Key_Escape || IsEnterKey(event->key())) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  });
}

void TMandantenDatabaseSelectForm::reject() {
  base::Guarded([&] { Cancel(); });
}

void TMandantenDatabaseSelectForm::CentreOnOwner() {
  const QWidget* window = owner_.window();
  move(window->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

int TMandantenDatabaseSelectForm::SelectNewDBAlias(const std::string& Datenbank,
                                                   std::int32_t Mandant) {
  base::Guarded([&] { selection_.Preselect(Datenbank, Mandant); });
  CentreOnOwner();
  return exec();
}

std::string TMandantenDatabaseSelectForm::SelectedAlias() const {
  return selection_.SelectedAlias();
}

std::int32_t TMandantenDatabaseSelectForm::SelectedMandant() const {
  return selection_.SelectedMandant();
}

void TMandantenDatabaseSelectForm::FormCreate() {
  selection_.SelectFirstAlias();
}

void TMandantenDatabaseSelectForm::FormActivate() {
  cxEditMandanten->setFocus();
}

void TMandantenDatabaseSelectForm::FormDestroy() {
  if (source_->Connected()) source_->LogOff();
}

void TMandantenDatabaseSelectForm::DatenbankVirtualListBoxClick() {
  ++aliasSelectionsRun_;
  if (loadingTenants_) {
    selection_.LoadTenantsOfSelectedAlias();  // runs again once the load under way ends
    return;
  }
  {
    const QScopedValueRollback loading(loadingTenants_, true);
    try {
      selection_.LoadTenantsOfSelectedAlias();
    } catch (...) {
      // The error's box instead of a choice the operator made before seeing the load fail.
      deferredConfirmation_ = Confirmation::kNone;
      throw;
    }
  }
  const Confirmation deferred = std::exchange(deferredConfirmation_, Confirmation::kNone);
  if (deferred != Confirmation::kNone) ConfirmOnceLoaded(deferred);
}

QString TMandantenDatabaseSelectForm::DatenbankVirtualListBoxData(int index) const {
  return QString::fromStdString(selection_.AliasLine(index));
}

QString TMandantenDatabaseSelectForm::MandantenVirtualListBoxData(int index) const {
  return QString::fromStdString(selection_.TenantLine(index));
}

void TMandantenDatabaseSelectForm::DatenbankVirtualListBoxDblClick() {
  ConfirmOnceLoaded(Confirmation::kWithDefaults);
}

void TMandantenDatabaseSelectForm::MandantenVirtualListBoxDblClick() {
  ConfirmOnceLoaded(Confirmation::kWithDefaults);
}

void TMandantenDatabaseSelectForm::cxEditDatabaseKeyDown(int key) {
  if (!IsEnterKey(key)) return;
  selection_.SearchAlias(cxEditDatabase->text().toStdString());
  cxEditDatabase->setFocus();
}

void TMandantenDatabaseSelectForm::cxEditMandantenKeyDown(int key) {
  if (!IsEnterKey(key)) return;
  selection_.SearchTenant(cxEditMandanten->text().toStdString());
  cxEditMandanten->setFocus();
}

void TMandantenDatabaseSelectForm::BitBtn1Click() {
  ConfirmOnceLoaded(Confirmation::kSelected);
}

void TMandantenDatabaseSelectForm::BitBtn2Click() {
  Cancel();
}

void TMandantenDatabaseSelectForm::ConfirmOnceLoaded(Confirmation confirmation) {
  if (loadingTenants_) {
    // Reached from the load's pending events; the first confirmation counts.
    if (deferredConfirmation_ == Confirmation::kNone) deferredConfirmation_ = confirmation;
    return;
  }
  if (confirmation == Confirmation::kWithDefaults) {
    selection_.ConfirmWithDefaults();
  } else {
    selection_.Confirm();
  }
  done(base::mrOk);
}

void TMandantenDatabaseSelectForm::Cancel() {
  deferredConfirmation_ = Confirmation::kNone;  // also one waiting for a load
  done(base::mrCancel);
}

void TMandantenDatabaseSelectForm::TenantListChanged() {
  const QScopedValueRollback showing(showingSelection_, true);
  tenantModel_->SetCount(selection_.TenantCount());
  ShowRow(*MandantenVirtualListBox, selection_.TenantIndex());
}

void TMandantenDatabaseSelectForm::SelectionChanged() {
  ShowSelection();
}

void TMandantenDatabaseSelectForm::ShowSelection() {
  const QScopedValueRollback showing(showingSelection_, true);
  ShowRow(*DatenbankVirtualListBox, selection_.AliasIndex());
  ShowRow(*MandantenVirtualListBox, selection_.TenantIndex());
}

void TMandantenDatabaseSelectForm::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

void TMandantenDatabaseSelectForm::AliasRowChangedByUser(const QModelIndex& current) {
  if (showingSelection_ || !current.isValid()) return;
  selection_.SelectAliasIndex(current.row());
  DatenbankVirtualListBoxClick();
  // The view may still change its selection after this signal (a key press selects once the
  // handler returns), and a click waiting during the load may have moved on: show what holds.
  QMetaObject::invokeMethod(
      this, [this] { base::Guarded([&] { ShowSelection(); }); }, Qt::QueuedConnection);
}

void TMandantenDatabaseSelectForm::AliasRowClicked(const QModelIndex& index) {
  // A click on the alias already selected loads its tenants again (e.g. after a refused logon);
  // a click that changed the selection has loaded them already.
  if (aliasSelectionsRun_ == aliasSelectionsAtPress_ && index.row() == selection_.AliasIndex()) {
    DatenbankVirtualListBoxClick();
  }
}

}  // namespace zarno::select::form
