// The look standing for the skin "Office2019Colorful": the Fusion style with one palette and
// one style sheet, set once for the whole application so every window carries it.
#pragma once

class QApplication;
class QWidget;

namespace tvx::wizard {

// Sets style, palette and style sheet on the application.
void ApplyOffice2019Skin(QApplication& application);

// A text field that turns yellow while the mouse is over it.
void EnableHotTrack(QWidget& field);
// A text field that turns yellow while it has the focus.
void EnableFocusHighlight(QWidget& field);

}  // namespace tvx::wizard
