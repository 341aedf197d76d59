#include "app/QtMessagePresenter.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <utility>
#include <vector>

namespace zarno::app {
namespace {

QMessageBox::Icon IconFor(base::MsgDlgType type) {
  switch (type) {
    case base::MsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case base::MsgDlgType::mtError:
      return QMessageBox::Critical;
    case base::MsgDlgType::mtInformation:
      return QMessageBox::Information;
    case base::MsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case base::MsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonKind {
  base::MsgDlgBtn button;
  QMessageBox::StandardButton standard;  // NoButton: the toolkit has none, labelled below
  const char* label;
  QMessageBox::ButtonRole role;
  base::ModalResult result;
};

// In the order the boxes show them.
constexpr ButtonKind kButtons[] = {
    {base::mbYes, QMessageBox::Yes, nullptr, QMessageBox::YesRole, base::mrYes},
    {base::mbNo, QMessageBox::No, nullptr, QMessageBox::NoRole, base::mrNo},
    {base::mbOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole, base::mrOk},
    {base::mbCancel, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole, base::mrCancel},
    {base::mbAbort, QMessageBox::Abort, nullptr, QMessageBox::RejectRole, base::mrAbort},
    {base::mbRetry, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole, base::mrRetry},
    {base::mbIgnore, QMessageBox::Ignore, nullptr, QMessageBox::AcceptRole, base::mrIgnore},
    {base::mbAll, QMessageBox::NoButton, "&All", QMessageBox::AcceptRole, base::mrAll},
    {base::mbNoToAll, QMessageBox::NoToAll, nullptr, QMessageBox::NoRole, base::mrNoToAll},
    {base::mbYesToAll, QMessageBox::YesToAll, nullptr, QMessageBox::YesRole, base::mrYesToAll},
    {base::mbHelp, QMessageBox::Help, nullptr, QMessageBox::HelpRole, base::mrHelp},
    {base::mbClose, QMessageBox::Close, nullptr, QMessageBox::RejectRole, base::mrClose},
};

// Room around the text and between the icon and the text, which the toolkit's box leaves
// tight; in pixels.
constexpr int kBoxMarginX = 20;
constexpr int kBoxMarginTop = 18;
constexpr int kBoxMarginBottom = 14;
constexpr int kIconGap = 10;  // added to the box's own gap of a few pixels
constexpr int kRowGap = 16;   // above the buttons

void GiveRoom(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->setContentsMargins(kBoxMarginX, kBoxMarginTop, kBoxMarginX, kBoxMarginBottom);
  grid->setHorizontalSpacing(kIconGap);
  grid->setVerticalSpacing(kRowGap);
}

// Centred on the screen, not on a window, once the box has its final size.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize frame = frameGeometry().size();
      move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
  }
};

}  // namespace

int QtMessagePresenter::Present(const base::MessageBoxRequest& request) {
  CentredMessageBox box(IconFor(request.type), QString::fromStdString(request.caption),
                        QString::fromStdString(request.text));
  std::vector<std::pair<QAbstractButton*, base::ModalResult>> results;
  for (const ButtonKind& kind : kButtons) {
    if (!(request.buttons & kind.button)) continue;
    QAbstractButton* button = kind.standard != QMessageBox::NoButton
                                  ? box.addButton(kind.standard)
                                  : box.addButton(QString::fromUtf8(kind.label), kind.role);
    results.emplace_back(button, kind.result);
  }
  if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), base::mrOk);
  GiveRoom(box);
  box.setDefaultButton(qobject_cast<QPushButton*>(results.front().first));
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // Closed without a button (Esc or the window's close box).
  return base::mrCancel;
}

}  // namespace zarno::app
