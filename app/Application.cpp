#include "app/Application.h"

#include "base/ErrorGuard.h"

namespace zarno::app {

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  base::Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace zarno::app
