// dxMainWizard: a wizard control in the classic layout. A header band shows the active page's
// title and description, the pages sit in a stack, the command area holds Back, then Next or
// Finish. The control changes pages only for Back and Next, raises PageChanged after every
// change of the active page and leaves the enabled and visible settings of its buttons to the
// tool.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zarno::wizard {

// In the order of the control's buttons.
enum class WizardButtonKind { wcbkBack, wcbkNext, wcbkCancel, wcbkHelp, wcbkFinish };

class WizardControl : public QWidget {
  Q_OBJECT

 public:
  explicit WizardControl(QWidget* parent = nullptr);

  // Appends an empty page with its header texts and returns it; the control owns it.
  QWidget* AddPage(const QString& title, const QString& description);
  int PageCount() const;
  QWidget* Page(int index) const;

  int ActivePageIndex() const { return activePageIndex_; }
  // Makes the page active; when that changes the active page, PageChanged is raised before
  // this returns (nested, when called from a PageChanged handler).
  void SetActivePageIndex(int index);

  // A button's state as last set. What shows also depends on the page: Back is greyed on the
  // first page, Next shows on every page but the last, Finish only there.
  bool IsButtonEnabled(WizardButtonKind kind) const;
  void SetButtonEnabled(WizardButtonKind kind, bool enabled);
  bool IsButtonVisible(WizardButtonKind kind) const;
  void SetButtonVisible(WizardButtonKind kind, bool visible);
  void SetButtonCaption(WizardButtonKind kind, const QString& caption);
  QPushButton* Button(WizardButtonKind kind) const;

 signals:
  // After every change of the active page.
  void PageChanged();
  // Before the control's own action for a button (page change for Back and Next), which
  // follows unless a handler sets AHandled. Direct connections only.
  void ButtonClick(zarno::wizard::WizardButtonKind AKind, bool& AHandled);

 private:
  struct ButtonSettings {
    QPushButton* button = nullptr;
    bool enabled = true;
    bool visible = true;
  };

  void ButtonClicked(WizardButtonKind kind);
  void ShowButtons();
  void ShowHeader();
  ButtonSettings& Settings(WizardButtonKind kind);
  const ButtonSettings& Settings(WizardButtonKind kind) const;

  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  std::vector<std::pair<QString, QString>> headers_;
  std::array<ButtonSettings, 5> buttons_{};
  int activePageIndex_ = -1;
};

}  // namespace zarno::wizard
