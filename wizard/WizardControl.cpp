#include "wizard/WizardControl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/ErrorGuard.h"

namespace zarno::wizard {

namespace {

// The classic layout at the window's size of 808 x 561: the page area is 786 x 415.
constexpr int kHeaderHeight = 69;
// With the header's 69 and the margins below, these give the page area: 808 - 2 * 11 = 786 wide
// and 561 - 69 - 57 - 2 * 10 = 415 high.
constexpr int kCommandAreaHeight = 57;
constexpr int kPageMarginX = 11;
constexpr int kPageMarginY = 10;
constexpr QSize kButtonSize{88, 29};

struct ButtonDescriptor {
  WizardButtonKind kind;
  const char* objectName;
};

// Left to right in the command area; Help stands apart at the left edge.
constexpr ButtonDescriptor kButtonOrder[] = {
    {WizardButtonKind::wcbkHelp, "HelpButton"},     {WizardButtonKind::wcbkBack, "BackButton"},
    {WizardButtonKind::wcbkNext, "NextButton"},     {WizardButtonKind::wcbkFinish, "FinishButton"},
    {WizardButtonKind::wcbkCancel, "CancelButton"},
};

}  // namespace

// The button loop must run before the captions are set and before ShowButtons, since both
// dereference the pointers it stores.
WizardControl::WizardControl(QWidget* parent) : QWidget(parent) {
  auto* header = new QFrame(this);
  header->setObjectName("WizardHeader");
  header->setFixedHeight(kHeaderHeight);
  title_ = new QLabel(header);
  title_->setObjectName("WizardHeaderTitle");  // bold through the skin
  description_ = new QLabel(header);
  description_->setObjectName("WizardHeaderDescription");
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 12, 16, 10);
  headerLayout->setSpacing(6);
  headerLayout->addWidget(title_);
  headerLayout->addWidget(description_);
  headerLayout->addStretch();

  pages_ = new QStackedWidget(this);
  pages_->setObjectName("WizardPages");
  auto* pageArea = new QWidget(this);
  pageArea->setObjectName("WizardPageArea");
  auto* pageLayout = new QVBoxLayout(pageArea);
  pageLayout->setContentsMargins(kPageMarginX, kPageMarginY, kPageMarginX, kPageMarginY);
  pageLayout->addWidget(pages_);

  auto* commandArea = new QFrame(this);
  commandArea->setObjectName("WizardCommandArea");
  commandArea->setFixedHeight(kCommandAreaHeight);
  auto* commandLayout = new QHBoxLayout(commandArea);
  commandLayout->setContentsMargins(kPageMarginX, 0, kPageMarginX, 0);
  commandLayout->setSpacing(8);
  for (const ButtonDescriptor& descriptor : kButtonOrder) {
    auto* button = new QPushButton(commandArea);
    button->setObjectName(descriptor.objectName);
    button->setFixedSize(kButtonSize);
    button->setAutoDefault(false);
    Settings(descriptor.kind).button = button;
    commandLayout->addWidget(button);
    // The stretch takes up the spare width, which keeps Help at the left and pushes the other
    // buttons to the right edge.
    if (descriptor.kind == WizardButtonKind::wcbkHelp) commandLayout->addStretch();
    connect(button, &QPushButton::clicked, this,
            [this, kind = descriptor.kind] { base::Guarded([&] { ButtonClicked(kind); }); });
  }
  SetButtonCaption(WizardButtonKind::wcbkBack, "< &Back");
  SetButtonCaption(WizardButtonKind::wcbkNext, "&Next >");
  SetButtonCaption(WizardButtonKind::wcbkFinish, "&Finish");
  SetButtonCaption(WizardButtonKind::wcbkCancel, "Cancel");
  SetButtonCaption(WizardButtonKind::wcbkHelp, "&Help");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(pageArea, 1);
  layout->addWidget(commandArea);
  ShowButtons();
}

// Stack and headers_ grow together, so one index serves both.
QWidget* WizardControl::AddPage(const QString& title, const QString& description) {
  auto* page = new QWidget(pages_);
  const int index = pages_->addWidget(page);
  headers_.emplace_back(title, description);
  if (activePageIndex_ < 0) {
    // The first page is active from the start; there is no change to report.
    activePageIndex_ = index;
    pages_->setCurrentIndex(index);
    ShowHeader();
  }
  // A new page can change which page is last: after the first AddPage the active page 0 is also
  // the last and Finish shows; after the second, Next takes its place.
  ShowButtons();
  return page;
}

int WizardControl::PageCount() const {
  return pages_->count();
}

QWidget* WizardControl::Page(int index) const {
  return pages_->widget(index);
}

// An index out of range or equal to the current one is ignored without a signal, so Back on page 0
// (index -1) does nothing. The signal comes last so that handlers find the new page fully in place
// and may change it again.
void WizardControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount() || index == activePageIndex_) return;
  activePageIndex_ = index;
  pages_->setCurrentIndex(index);
  ShowHeader();
  ShowButtons();
  emit PageChanged();
}

bool WizardControl::IsButtonEnabled(WizardButtonKind kind) const {
  return Settings(kind).enabled;
}

void WizardControl::SetButtonEnabled(WizardButtonKind kind, bool enabled) {
  Settings(kind).enabled = enabled;
  ShowButtons();
}

bool WizardControl::IsButtonVisible(WizardButtonKind kind) const {
  return Settings(kind).visible;
}

void WizardControl::SetButtonVisible(WizardButtonKind kind, bool visible) {
  Settings(kind).visible = visible;
  ShowButtons();
}

void WizardControl::SetButtonCaption(WizardButtonKind kind, const QString& caption) {
  Settings(kind).button->setText(caption);
}

QPushButton* WizardControl::Button(WizardButtonKind kind) const {
  return Settings(kind).button;
}

// The handler writes handled through the reference during the emit. The index is read only
// afterwards, so a handler that changes the page itself must set the flag, or the step is added on
// top: from page 1, a jump to 2 would end on 3.
void WizardControl::ButtonClicked(WizardButtonKind kind) {
  bool handled = false;
  emit ButtonClick(kind, handled);
  // Finish, Cancel and Help have no action of their own; the handler may have closed the
  // window, so nothing here touches it after them.
  if (handled) return;
  if (kind == WizardButtonKind::wcbkBack) SetActivePageIndex(activePageIndex_ - 1);
  if (kind == WizardButtonKind::wcbkNext) SetActivePageIndex(activePageIndex_ + 1);
}

// Page rules only narrow the stored settings and are never written back, so a disabled Back stays
// disabled on later pages. With four pages, index 3 hides Next and shows Finish. Without pages, -1
// equals 0 - 1 and counts as both first and last.
void WizardControl::ShowButtons() {
  const bool firstPage = activePageIndex_ <= 0;
  const bool lastPage = activePageIndex_ == PageCount() - 1;
  for (int kindIndex = 0; kindIndex < static_cast<int>(buttons_.size()); ++kindIndex) {
    const auto kind = static_cast<WizardButtonKind>(kindIndex);
    const ButtonSettings& settings = buttons_[static_cast<std::size_t>(kindIndex)];
    bool visible = settings.visible;
    bool enabled = settings.enabled;
    if (kind == WizardButtonKind::wcbkBack) enabled = enabled && !firstPage;
    if (kind == WizardButtonKind::wcbkNext) visible = visible && !lastPage;
    if (kind == WizardButtonKind::wcbkFinish) visible = visible && lastPage;
    settings.button->setVisible(visible);
    settings.button->setEnabled(enabled);
  }
}

// Needs an active page: an index of -1 would become a huge subscript.
void WizardControl::ShowHeader() {
  const auto& [title, description] = headers_[static_cast<std::size_t>(activePageIndex_)];
  title_->setText(title);
  description_->setText(description);
}

// The enum value is the subscript, so a new kind needs a larger buttons_ array and its own entry
// in kButtonOrder, or its button pointer stays null.
WizardControl::ButtonSettings& WizardControl::Settings(WizardButtonKind kind) {
  return buttons_[static_cast<std::size_t>(kind)];
}

const WizardControl::ButtonSettings& WizardControl::Settings(WizardButtonKind kind) const {
  return buttons_[static_cast<std::size_t>(kind)];
}

}  // namespace zarno::wizard
