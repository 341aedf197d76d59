#include "app/RunApplication.h"

#include <cxxabi.h>

#include <QWidget>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "app/Application.h"
#include "app/QtMessagePresenter.h"
#include "base/ApplicationTitle.h"
#include "base/ErrorGuard.h"
#include "base/MessageBox.h"
#include "base/tvxstr.h"
#include "config/TVXConst.h"

namespace zarno::app {
namespace {

// Installs a presenter for the lifetime of the object.
class PresenterScope {
 public:
  explicit PresenterScope(base::MessagePresenter* presenter)
      : previous_(base::SetMessagePresenter(presenter)) {}
  ~PresenterScope() { base::SetMessagePresenter(previous_); }
  PresenterScope(const PresenterScope&) = delete;
  PresenterScope& operator=(const PresenterScope&) = delete;

 private:
  base::MessagePresenter* previous_;
};

// The class name of an error without its namespaces ("runtime_error", "EOracleError").
std::string ErrorName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(e).name();
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
  } catch (...) {
    return "Exception";
  }
}

void ShowFatalStartError() noexcept {
  base::Guarded(
      [] { base::TVXMessageDlg("Runtime error 217", base::MsgDlgType::mtError, base::mbOK, 0); });
}

}  // namespace

int RunApplication(int argc, char** argv, ApplicationSetup setup) {
  std::setlocale(LC_ALL, "");
  // The options are read from the untouched argv, before the toolkit takes its own out.
  config::SetProcessParameters(argc, argv);
  int toolkitArgc = argc;
  Application application(toolkitArgc, argv);
  QtMessagePresenter qtPresenter;
  const PresenterScope presenterScope(setup.presenter ? setup.presenter : &qtPresenter);

  StartTable table(std::move(setup.startRows));
  try {
    table.Start();
  } catch (...) {
    ShowFatalStartError();
    return kExitStartFailed;
  }

  std::unique_ptr<QWidget> mainWindow;
  try {
    mainWindow = setup.createMainWindow();
    if (!mainWindow) throw std::runtime_error("The main window could not be created");
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    base::Guarded([&] {
      base::PresentMessage({base::ApplicationTitle(),
                            ErrorName(error) + ": " + base::ExceptionMessage(error),
                            base::MsgDlgType::mtError, base::mbOK, 0});
    });
    try {
      table.Stop();
    } catch (...) {
      // The creation error decides the exit status.
    }
    return kExitMainWindowFailed;
  }

  mainWindow->show();
  application.exec();

  int status = kExitNormal;
  try {
    table.Stop();
  } catch (...) {
    ShowFatalStartError();
    status = kExitStartFailed;
  }
  // The toolkit's own stop step comes last: the window goes after all other stop steps.
  base::Guarded([&] { mainWindow.reset(); });
  return status;
}

}  // namespace zarno::app
