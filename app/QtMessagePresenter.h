// The GUI's message boxes: a QMessageBox centred on the screen, with room around its text
// and its icon (its font comes with the skin).
#pragma once

#include "base/MessageBox.h"

namespace zarno::app {

class QtMessagePresenter final : public base::MessagePresenter {
 public:
  // Shows the box modally; icon by type (none for a custom box), the requested buttons.
  int Present(const base::MessageBoxRequest& request) override;
};

}  // namespace zarno::app
