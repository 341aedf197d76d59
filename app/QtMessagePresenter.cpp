#include "app/QtMessagePresenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <utility>
#include <vector>

namespace tvx::app {
namespace {

QMessageBox::Icon IconFor(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case MsgDlgType::mtError:
      return QMessageBox::Critical;
    case MsgDlgType::mtInformation:
      return QMessageBox::Information;
    case MsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case MsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonKind {
  MsgDlgBtn button;
  QMessageBox::StandardButton standard;  // NoButton: the toolkit has none, labelled below
  const char* label;
  QMessageBox::ButtonRole role;
  ModalResult result;
};

// In the order the boxes show them.
constexpr ButtonKind kButtons[] = {
    {mbYes, QMessageBox::Yes, nullptr, QMessageBox::YesRole, mrYes},
    {mbNo, QMessageBox::No, nullptr, QMessageBox::NoRole, mrNo},
    {mbOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole, mrOk},
    {mbCancel, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole, mrCancel},
    {mbAbort, QMessageBox::Abort, nullptr, QMessageBox::RejectRole, mrAbort},
    {mbRetry, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, QMessageBox::Ignore, nullptr, QMessageBox::AcceptRole, mrIgnore},
    {mbAll, QMessageBox::NoButton, "&All", QMessageBox::AcceptRole, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, nullptr, QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, nullptr, QMessageBox::YesRole, mrYesToAll},
    {mbHelp, QMessageBox::Help, nullptr, QMessageBox::HelpRole, mrHelp},
    {mbClose, QMessageBox::Close, nullptr, QMessageBox::RejectRole, mrClose},
};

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

int QtMessagePresenter::Present(const MessageBoxRequest& request) {
  CentredMessageBox box(IconFor(request.type), QString::fromStdString(request.caption),
                        QString::fromStdString(request.text));
  std::vector<std::pair<QAbstractButton*, ModalResult>> results;
  for (const ButtonKind& kind : kButtons) {
    if (!(request.buttons & kind.button)) continue;
    QAbstractButton* button = kind.standard != QMessageBox::NoButton
                                  ? box.addButton(kind.standard)
                                  : box.addButton(QString::fromUtf8(kind.label), kind.role);
    results.emplace_back(button, kind.result);
  }
  if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  box.setDefaultButton(qobject_cast<QPushButton*>(results.front().first));
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // Closed without a button (Esc or the window's close box).
  return mrCancel;
}

}  // namespace tvx::app
