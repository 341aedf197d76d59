// The buttons inside a text field: the ellipsis button and the reveal button of a masked field.
#pragma once

class QAction;
class QLineEdit;
class QString;

namespace zarno::wizard {

// Adds an ellipsis button at the field's trailing edge; the caller connects its triggered
// signal. The action belongs to the field and is named objectName.
QAction* AddEllipsisButton(QLineEdit& field, const QString& objectName);

// Masks the field and adds a checkable button that shows the typed characters while checked.
QAction* AddRevealButton(QLineEdit& field, const QString& objectName);

// Lets F4 and Alt+Down in the field press its button (which takes no focus, so the tab order
// stays); the field's and the button's tool tip is toolTip, which names the keys.
void BindFieldKeys(QLineEdit& field, QAction& button, const QString& toolTip);

}  // namespace zarno::wizard
