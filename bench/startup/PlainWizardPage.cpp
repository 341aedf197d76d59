// The plain Qt program of the start-up benchmark: the wizard's window with its skin and its
// first page, over a backend that does nothing, linked against Qt and the wizard's own code
// alone (no database drivers, no HTTP, no XML), so that the difference to the tool is what the
// tool loads and does besides showing the window.
#include <QApplication>
#include <memory>

#include "wizard/Office2019Skin.h"
#include "wizard/OnboardingWizard.h"

namespace {

class NoBackend : public zarno::onboarding::WizardBackend {
 public:
  bool DoDBLogin(const zarno::onboarding::DatabasePageValues&) override { return false; }
  bool DoOnboaring(const zarno::onboarding::RunValues&, zarno::onboarding::LineSink&) override {
    return false;
  }
  void LogOff() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zarno::wizard::ApplyOffice2019Skin(application);
  NoBackend backend;
  zarno::wizard::TOnBoardingWizardForm window(
      backend, [](QWidget&) { return std::unique_ptr<zarno::onboarding::DatabaseSelector>(); }, "");
  window.show();
  return QApplication::exec();
}
