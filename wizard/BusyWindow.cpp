#include "wizard/BusyWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace zarno::wizard {

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// Swallows user input meant for one window; other windows (a message box) keep theirs.
class InputFilter : public QObject {
 public:
  explicit InputFilter(QWidget& window) : window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && widget->window() == &window_;
  }

 private:
  QWidget& window_;
};

}  // namespace

BusyWindow::BusyWindow(QWidget& window)
    : window_(window), inputFilter_(std::make_unique<InputFilter>(window)) {}

BusyWindow::~BusyWindow() = default;

void BusyWindow::KeepPainting(QWidget& widget) {
  if (IsBusy())
    QCoreApplication::processEvents();
  else
    widget.update();
}

BusyWindow::Scope::Scope(BusyWindow& window) : window_(window) {
  if (window_.depth_++ == 0) qApp->installEventFilter(window_.inputFilter_.get());
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyWindow::Scope::~Scope() {
  if (window_.depth_ == 1) {
    try {
      QCoreApplication::processEvents();
    } catch (...) {
      // Event handlers are guarded; nothing may leave a destructor in any case.
    }
    qApp->removeEventFilter(window_.inputFilter_.get());
  }
  --window_.depth_;
  QApplication::restoreOverrideCursor();
}

}  // namespace zarno::wizard
