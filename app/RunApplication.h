// The program body of the GUI executable: application object, start table, main window,
// event loop, stop steps, exit status.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/StartTable.h"

class QWidget;

namespace zarno::base {
class MessagePresenter;
}

namespace zarno::app {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitMainWindowFailed = 1;
inline constexpr int kExitStartFailed = 217;

struct ApplicationSetup {
  // The start table's rows in start order (see StandardStartRows).
  std::vector<StartRow> startRows;
  // Creates the main window; called once, after the start table has run.
  std::function<std::unique_ptr<QWidget>()> createMainWindow;
  // The message boxes' presenter; nullptr: a QtMessagePresenter.
  base::MessagePresenter* presenter = nullptr;
};

// 1. Takes argv[1..] as the process parameters and creates the application object, so that
//    start steps can show their boxes, and installs the presenter.
// 2. Runs the start table. An error escaping it: the stop steps of the rows entered so far,
//    the fatal-error box "Runtime error 217", no window, kExitStartFailed.
// 3. Creates and shows the main window. An error escaping its creation: an error box naming
//    the error with its text, the stop steps, kExitMainWindowFailed.
// 4. Runs the event loop until the last window closes, then the stop steps (last row first),
//    then destroys the main window, and returns kExitNormal (kExitStartFailed when a stop
//    step failed).
int RunApplication(int argc, char** argv, ApplicationSetup setup);

}  // namespace zarno::app
