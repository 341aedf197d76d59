#include "app/Application.h"

#include "config/ErrorGuard.h"

namespace tvx::app {

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace tvx::app
