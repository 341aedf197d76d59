// The look standing for the skin "Office2019Colorful": the Fusion style with one palette and
// one style sheet, set once for the whole application so every window carries it.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace zarno::wizard {

// Sets style, palette and style sheet on the application. Where the system lacks the skin's
// Arial, Qt is told to take SkinFontStandIn() for it.
void ApplyOffice2019Skin(QApplication& application);

// The family that stands in for Arial on a system without it (a Windows without the font, a
// plain Wine prefix, where a line edit asked for a missing family draws no text): the first of
// Arial's metric twin, the system's UI font and the usual UI faces that the system has; "" when
// the system has Arial or none of them.
QString SkinFontStandIn(const QStringList& systemFamilies, const QString& systemUiFamily);

// A text field that turns yellow while the mouse is over it.
void EnableHotTrack(QWidget& field);
// A text field that turns yellow while it has the focus.
void EnableFocusHighlight(QWidget& field);

}  // namespace zarno::wizard
