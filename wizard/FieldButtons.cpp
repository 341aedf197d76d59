#include "wizard/FieldButtons.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "base/ErrorGuard.h"

namespace zarno::wizard {

namespace {

constexpr int kIconSize = 16;
const QColor kGlyphColor{0x44, 0x44, 0x44};

QPixmap EmptyGlyph() {
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QIcon EllipsisIcon() {
  QPixmap pixmap = EmptyGlyph();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGlyphColor);
  for (int dot = 0; dot < 3; ++dot) painter.drawEllipse(QRectF(2.0 + dot * 4.5, 10.0, 2.6, 2.6));
  return QIcon(pixmap);
}

// An eye; crossed out while the characters are masked.
QIcon EyeIcon(bool crossedOut) {
  QPixmap pixmap = EmptyGlyph();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kGlyphColor, 1.3));
  painter.drawEllipse(QRectF(1.5, 4.5, 13.0, 7.0));
  painter.setBrush(kGlyphColor);
  painter.drawEllipse(QRectF(6.0, 6.0, 4.0, 4.0));
  if (crossedOut) painter.drawLine(QPointF(2.0, 14.0), QPointF(14.0, 2.0));
  return QIcon(pixmap);
}

// The keys that open a drop-down field, where a user looks for them first: F4 and Alt+Down,
// taken from the field itself, so they act only while it has the focus.
class FieldKeys : public QObject {
 public:
  FieldKeys(QAction& button, QLineEdit& field) : QObject(&field), button_(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool pressesButton = (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                               (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
    if (!pressesButton) return QObject::eventFilter(watched, event);
    base::Guarded([&] { button_.trigger(); });
    return true;
  }

 private:
  QAction& button_;
};

}  // namespace

QAction* AddEllipsisButton(QLineEdit& field, const QString& objectName) {
  QAction* action = field.addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
  action->setObjectName(objectName);
  return action;
}

QAction* AddRevealButton(QLineEdit& field, const QString& objectName) {
  field.setEchoMode(QLineEdit::Password);
  QAction* action = field.addAction(EyeIcon(true), QLineEdit::TrailingPosition);
  action->setObjectName(objectName);
  action->setCheckable(true);
  QObject::connect(action, &QAction::toggled, &field, [&field, action](bool shown) {
    base::Guarded([&] {
      field.setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
      action->setIcon(EyeIcon(!shown));
    });
  });
  return action;
}

void BindFieldKeys(QLineEdit& field, QAction& button, const QString& toolTip) {
  field.installEventFilter(new FieldKeys(button, field));
  button.setToolTip(toolTip);
  field.setToolTip(toolTip);
}

}  // namespace zarno::wizard
