#include "wizard/OnboardingWizard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/ErrorGuard.h"
#include "base/tvxstr.h"
#include "onboarding/RunLogTexts.h"
#include "wizard/FieldButtons.h"
#include "wizard/Office2019Skin.h"
#include "wizard/WizardTexts.h"

namespace zarno::wizard {

namespace {

constexpr QSize kClientSize{808, 561};
constexpr int kFieldHeight = 23;
// A label sits this far above its field.
constexpr int kLabelAbove = 18;

enum PageIndex { kEinleitungPage = 0, kDatabasePage = 1, kMessqueuePage = 2, kLogPage = 3 };

struct PageDescriptor {
  const char* objectName;
  const char* title;
  const char* description;
};

constexpr PageDescriptor kPages[] = {
    {"dxEinleitungPage", kEinleitungPageTitle, kEinleitungPageDescription},
    {"dxDatabasePage", kDatabasePageTitle, kDatabasePageDescription},
    {"dxMessqueuePage", kMessqueuePageTitle, kMessqueuePageDescription},
    {"dxWizardControlPage1", kLogPageTitle, kLogPageDescription},
};

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Text(const QLineEdit& field) {
  return field.text().toStdString();
}

struct FieldPlacement {
  const char* objectName;
  const char* label;
  int x;
  int y;
  int width;
};

// A field with its label above it, at a fixed place on its page.
QLineEdit* PlaceField(QWidget& page, const FieldPlacement& placement) {
  auto* label = new QLabel(QString::fromUtf8(placement.label), &page);
  label->setObjectName(QStringLiteral("Label") + QString::fromLatin1(placement.objectName));
  label->setGeometry(placement.x, placement.y - kLabelAbove, placement.width, kLabelAbove - 2);
  auto* field = new QLineEdit(&page);
  field->setObjectName(QString::fromLatin1(placement.objectName));
  field->setGeometry(placement.x, placement.y, placement.width, kFieldHeight);
  label->setBuddy(field);
  return field;
}

// The buttons around the log page's run: all four are disabled while it runs; afterwards Back,
// Cancel and Next get their settings back and Finish is enabled, also when an error leaves the
// run. When the run never starts, Finish keeps its setting too.
class RunButtons {
 public:
  explicit RunButtons(WizardControl& wizard)
      : wizard_(wizard),
        back_(wizard.IsButtonEnabled(WizardButtonKind::wcbkBack)),
        cancel_(wizard.IsButtonEnabled(WizardButtonKind::wcbkCancel)),
        next_(wizard.IsButtonEnabled(WizardButtonKind::wcbkNext)),
        finish_(wizard.IsButtonEnabled(WizardButtonKind::wcbkFinish)) {
    for (WizardButtonKind kind : {WizardButtonKind::wcbkBack, WizardButtonKind::wcbkCancel,
                                  WizardButtonKind::wcbkFinish, WizardButtonKind::wcbkNext})
      wizard_.SetButtonEnabled(kind, false);
  }
  ~RunButtons() {
    wizard_.SetButtonEnabled(WizardButtonKind::wcbkBack, back_);
    wizard_.SetButtonEnabled(WizardButtonKind::wcbkCancel, cancel_);
    wizard_.SetButtonEnabled(WizardButtonKind::wcbkNext, next_);
    wizard_.SetButtonEnabled(WizardButtonKind::wcbkFinish, runStarted_ || finish_);
  }
  RunButtons(const RunButtons&) = delete;
  RunButtons& operator=(const RunButtons&) = delete;

  void RunNotStarted() { runStarted_ = false; }

 private:
  WizardControl& wizard_;
  bool back_;
  bool cancel_;
  bool next_;
  bool finish_;
  bool runStarted_ = true;
};

}  // namespace

TOnBoardingWizardForm::TOnBoardingWizardForm(onboarding::WizardBackend& backend,
                                             DatabaseSelectorFactory selectorFactory,
                                             const std::string& defaultLogonPassword,
                                             onboarding::DateTimeText now, QWidget* parent)
    : QWidget(parent),
      backend_(backend),
      selectorFactory_(std::move(selectorFactory)),
      now_(std::move(now)),
      busy_(*this) {
  if (!selectorFactory_) throw std::invalid_argument("The wizard needs a selection dialog.");
  if (!now_) throw std::invalid_argument("The wizard needs a clock.");
  // The fonts (Arial 15 pixels, the wizard 13) come with the skin's style sheet.
  setObjectName(QStringLiteral("OnBoardingWizardForm"));
  setWindowTitle(QString());

  dxMainWizard = new WizardControl(this);
  dxMainWizard->setObjectName(QStringLiteral("dxMainWizard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dxMainWizard);

  BuildPages();
  EditPasswort->setText(ToQString(defaultLogonPassword));
  SetUpButtons();
  SetUpKeyboard();
  FixMinimumSize();

  connect(dxMainWizard, &WizardControl::PageChanged, this,
          &TOnBoardingWizardForm::dxMainWizardPageChanged);
  connect(dxMainWizard, &WizardControl::ButtonClick, this,
          &TOnBoardingWizardForm::dxMainWizardButtonClick, Qt::DirectConnection);

  resize(kClientSize);
  CenterOnScreen();
}

TOnBoardingWizardForm::~TOnBoardingWizardForm() = default;

void TOnBoardingWizardForm::BuildPages() {
  const auto addPage = [this](const PageDescriptor& descriptor) {
    QWidget* page = dxMainWizard->AddPage(QString::fromUtf8(descriptor.title),
                                          QString::fromUtf8(descriptor.description));
    page->setObjectName(QString::fromLatin1(descriptor.objectName));
    return page;
  };
  dxEinleitungPage = addPage(kPages[kEinleitungPage]);
  BuildEinleitungPage(*dxEinleitungPage);
  dxDatabasePage = addPage(kPages[kDatabasePage]);
  BuildDatabasePage(*dxDatabasePage);
  dxMessqueuePage = addPage(kPages[kMessqueuePage]);
  BuildMessqueuePage(*dxMessqueuePage);
  dxWizardControlPage1 = addPage(kPages[kLogPage]);
  BuildLogPage(*dxWizardControlPage1);
}

void TOnBoardingWizardForm::BuildEinleitungPage(QWidget& page) {
  cxLabel1 = new QLabel(QString::fromUtf8(kIntroductionText), &page);
  cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
  cxLabel1->move(0, 8);
}

void TOnBoardingWizardForm::BuildDatabasePage(QWidget& page) {
  constexpr int kLeft = 0;
  constexpr int kRight = 298;
  constexpr int kRow1 = 34;
  constexpr int kRow2 = 92;
  EditDatenbank = PlaceField(page, {"EditDatenbank", kDatenbankLabel, kLeft, kRow1, 286});
  EditMandant = PlaceField(page, {"EditMandant", kTenantLabel, kRight, kRow1, 69});
  EditBenutzerID = PlaceField(page, {"EditBenutzerID", kBenutzerIdLabel, kLeft, kRow2, 286});
  EditPasswort = PlaceField(page, {"EditPasswort", kPasswortLabel, kRight, kRow2, 286});
  EditPasswort->setEchoMode(QLineEdit::Password);
  EditDatenbank->setText(QStringLiteral("XE"));
  EditMandant->setText(QStringLiteral("0001"));
  EditBenutzerID->setText(QStringLiteral("sysdba"));
  for (QLineEdit* field : {EditDatenbank, EditMandant, EditBenutzerID, EditPasswort})
    EnableHotTrack(*field);

  QAction* datenbankButton =
      AddEllipsisButton(*EditDatenbank, QStringLiteral("EditDatenbankEllipsisButton"));
  BindFieldKeys(*EditDatenbank, *datenbankButton, QString::fromUtf8(kDatenbankToolTip));
  connect(datenbankButton, &QAction::triggered, this,
          [this] { EditDatenbankPropertiesButtonClick(0); });
  // Drawn like the one of EditDatenbank, with no action bound to it.
  AddEllipsisButton(*EditMandant, QStringLiteral("EditMandantEllipsisButton"));

  QWidget::setTabOrder(EditBenutzerID, EditPasswort);
  QWidget::setTabOrder(EditPasswort, EditDatenbank);
  QWidget::setTabOrder(EditDatenbank, EditMandant);
}

void TOnBoardingWizardForm::BuildMessqueuePage(QWidget& page) {
  constexpr int kLeft = 7;
  cxEditOnboardingKey =
      PlaceField(page, {"cxEditOnboardingKey", kOnboardingKeyLabel, kLeft, 24, 764});
  cxEditOnboardingPIN =
      PlaceField(page, {"cxEditOnboardingPIN", kOnboardingPinLabel, kLeft, 78, 450});
  QAction* revealButton =
      AddRevealButton(*cxEditOnboardingPIN, QStringLiteral("cxEditOnboardingPINRevealButton"));
  BindFieldKeys(*cxEditOnboardingPIN, *revealButton, QString::fromUtf8(kOnboardingPinToolTip));
  QWidget::setTabOrder(cxEditOnboardingKey, cxEditOnboardingPIN);
}

void TOnBoardingWizardForm::BuildLogPage(QWidget& page) {
  MemoLog = new QPlainTextEdit(&page);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MemoLog);
}

void TOnBoardingWizardForm::SetUpButtons() {
  dxMainWizard->SetButtonCaption(WizardButtonKind::wcbkBack, QString::fromUtf8(kBackCaption));
  dxMainWizard->SetButtonCaption(WizardButtonKind::wcbkNext, QString::fromUtf8(kNextCaption));
  dxMainWizard->SetButtonCaption(WizardButtonKind::wcbkFinish, QString::fromUtf8(kFinishCaption));
  dxMainWizard->SetButtonVisible(WizardButtonKind::wcbkCancel, false);
  dxMainWizard->SetButtonEnabled(WizardButtonKind::wcbkCancel, false);
  dxMainWizard->SetButtonVisible(WizardButtonKind::wcbkHelp, false);
  dxMainWizard->SetButtonEnabled(WizardButtonKind::wcbkFinish, false);
}

void TOnBoardingWizardForm::SetUpKeyboard() {
  // Enter in a field of the two input pages does what Weiter does.
  for (QLineEdit* field : {EditDatenbank, EditMandant, EditBenutzerID, EditPasswort,
                           cxEditOnboardingKey, cxEditOnboardingPIN}) {
    connect(field, &QLineEdit::returnPressed, this, [this] {
      QPushButton* next = dxMainWizard->Button(WizardButtonKind::wcbkNext);
      if (next->isVisible() && next->isEnabled()) next->click();
    });
  }
}

void TOnBoardingWizardForm::FixMinimumSize() {
  // The pages place their controls at fixed points: a page is no smaller than what they cover,
  // so the layouts keep the window from shrinking below what shows all of them.
  for (QWidget* page : {dxEinleitungPage, dxDatabasePage, dxMessqueuePage}) {
    QRect covered;
    for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      covered |= QRect(child->pos(), child->size().expandedTo(child->sizeHint()));
    page->setMinimumSize(covered.right() + 1, covered.bottom() + 1);
  }
}

// The field the operator types into first on the page now active; none on the others.
void TOnBoardingWizardForm::FocusFirstField() {
  switch (dxMainWizard->ActivePageIndex()) {
    case kDatabasePage:
      EditBenutzerID->setFocus(Qt::OtherFocusReason);  // first in the page's tab order
      break;
    case kMessqueuePage:
      cxEditOnboardingKey->setFocus(Qt::OtherFocusReason);
      break;
    default:
      break;
  }
}

void TOnBoardingWizardForm::CenterOnScreen() {
  const QScreen* desktop = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (desktop == nullptr) return;
  QRect frame(QPoint(0, 0), kClientSize);
  frame.moveCenter(desktop->geometry().center());
  move(frame.topLeft());
}

void TOnBoardingWizardForm::DisplayMessage(std::string_view Line) {
  QTextCursor cursor(MemoLog->document());
  cursor.movePosition(QTextCursor::End);
  // The document always holds one block; the first line goes into it.
  if (memoLineCount_ > 0) cursor.insertBlock();
  cursor.insertText(ToQString(Line));
  ++memoLineCount_;
  MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
  busy_.KeepPainting(*MemoLog->viewport());
}

void TOnBoardingWizardForm::ClearLogs() {
  MemoLog->clear();
  memoLineCount_ = 0;
}

void TOnBoardingWizardForm::Idle() {
  busy_.KeepPainting(*MemoLog->viewport());
}

void TOnBoardingWizardForm::closeEvent(QCloseEvent* event) {
  if (IsBusy()) {
    event->ignore();
    return;
  }
  base::Guarded([&] { FormDestroy(); });
  event->accept();
}

void TOnBoardingWizardForm::dxMainWizardPageChanged() {
  base::Guarded([&] {
    switch (dxMainWizard->ActivePageIndex()) {
      case kMessqueuePage:
        if (!DoDBLogin()) {
          base::TVXShowMessage(onboarding::kLoginFailedMessage);
          dxMainWizard->SetActivePageIndex(kDatabasePage);
        }
        break;
      case kLogPage:
        StartLogPage();
        break;
      default:
        break;
    }
    FocusFirstField();
  });
}

void TOnBoardingWizardForm::StartLogPage() {
  // The run's record is made before the run writes its first line; a run that could leave no
  // record does not start.
  const onboarding::RunValues runValues = CurrentRunValues();
  if (!onboarding::KeyAndPinRefusal(runValues)) {
    try {
      BusyWindow::Scope busy(busy_);
      backend_.PrepareRun(runValues);
    } catch (const std::exception& error) {
      base::TVXShowMessage(error.what());
      dxMainWizard->SetActivePageIndex(kMessqueuePage);
      return;
    }
  }
  onboarding::LogPageOutcome outcome{};
  {
    RunButtons buttons(*dxMainWizard);
    BusyWindow::Scope busy(busy_);
    outcome = onboarding::RunLogPage(
        runValues, now_, *this,
        [this](const onboarding::RunValues& values, onboarding::LineSink& log) {
          return DoOnboaring(values, log);
        });
    if (onboarding::NotStartedMessage(outcome)) buttons.RunNotStarted();
  }
  if (const std::optional<std::string_view> message = onboarding::NotStartedMessage(outcome)) {
    base::TVXShowMessage(*message);
    dxMainWizard->SetActivePageIndex(kMessqueuePage);
  }
}

void TOnBoardingWizardForm::dxMainWizardButtonClick(WizardButtonKind AKind, bool& AHandled) {
  static_cast<void>(AHandled);  // left as it comes, so Back and Next change the page
  base::Guarded([&] {
    if (AKind == WizardButtonKind::wcbkFinish || AKind == WizardButtonKind::wcbkCancel) close();
  });
}

void TOnBoardingWizardForm::EditDatenbankPropertiesButtonClick(int AButtonIndex) {
  static_cast<void>(AButtonIndex);
  base::Guarded([&] {
    const std::unique_ptr<onboarding::DatabaseSelector> dialog = selectorFactory_(*this);
    if (!dialog) throw std::runtime_error("The selection dialog could not be created.");
    const std::optional<onboarding::DatabaseChoice> choice =
        onboarding::ChooseDatabase(*dialog, Text(*EditDatenbank), Text(*EditMandant));
    if (!choice) return;
    EditDatenbank->setText(ToQString(choice->datenbank));
    EditMandant->setText(ToQString(choice->mandant));
  });
}

void TOnBoardingWizardForm::FormDestroy() {
  backend_.LogOff();
}

bool TOnBoardingWizardForm::DoDBLogin() {
  BusyWindow::Scope busy(busy_);
  return backend_.DoDBLogin(CurrentDatabaseValues());
}

bool TOnBoardingWizardForm::DoOnboaring(const onboarding::RunValues& values,
                                        onboarding::LineSink& log) {
  return backend_.DoOnboaring(values, log);
}

onboarding::DatabasePageValues TOnBoardingWizardForm::CurrentDatabaseValues() const {
  return {Text(*EditDatenbank), Text(*EditMandant), Text(*EditBenutzerID), Text(*EditPasswort)};
}

onboarding::RunValues TOnBoardingWizardForm::CurrentRunValues() const {
  return {CurrentDatabaseValues(), Text(*cxEditOnboardingKey), Text(*cxEditOnboardingPIN)};
}

}  // namespace zarno::wizard
