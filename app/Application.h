// The application object. Its notify override is the backstop of the error guard: an error
// that escapes an event handler without its own guard is shown like a guarded one, and the
// event loop goes on.
#pragma once

#include <QApplication>

namespace zarno::app {

class Application : public QApplication {
 public:
  // argc must outlive the object (QApplication keeps a reference to it).
  Application(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zarno::app
