#include "wizard/FieldButtons.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "base/ErrorGuard.h"

namespace tvx::wizard {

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

}  // namespace tvx::wizard
