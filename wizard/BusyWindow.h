// A window that works on the window thread (a login, a run): busy cursor, its input swallowed
// so that nothing typed or clicked meanwhile acts, now or after the work, and repaints on
// request while the work goes on.
#pragma once

#include <memory>

class QObject;
class QWidget;

namespace zarno::wizard {

class BusyWindow {
 public:
  explicit BusyWindow(QWidget& window);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  bool IsBusy() const { return depth_ > 0; }

  // Handles pending events while busy (the window repaints, input is swallowed); otherwise
  // only schedules a repaint of widget.
  void KeepPainting(QWidget& widget);

  // Busy from construction to destruction; scopes nest. The last one to end swallows the input
  // that came in during the work before the window takes input again.
  class Scope {
   public:
    explicit Scope(BusyWindow& window);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BusyWindow& window_;
  };

 private:
  QWidget& window_;
  std::unique_ptr<QObject> inputFilter_;
  int depth_ = 0;
};

}  // namespace zarno::wizard
