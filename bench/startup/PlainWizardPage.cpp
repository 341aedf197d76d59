// The plain Qt program of the start-up benchmark: the wizard's window with its skin and its
// first page, over a backend that does nothing, linked against Qt and the wizard's own code
// alone (no database drivers, no HTTP, no XML), so that the difference to the tool is what the
// tool loads and does besides showing the window.
#include <QApplication>
#include <memory>

#include "wizard/Office2019Skin.h"
#include "wizard/OnboardingWizard.h"

namespace {

class NoBackend : public tvx::onboarding::WizardBackend {
 public:
  bool DoDBLogin(const tvx::onboarding::DatabasePageValues&) override { return false; }
  bool DoOnboaring(const tvx::onboarding::RunValues&, tvx::onboarding::LineSink&) override {
    return false;
  }
  void LogOff() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  tvx::wizard::ApplyOffice2019Skin(application);
  NoBackend backend;
  tvx::wizard::TOnBoardingWizardForm window(
      backend, [](QWidget&) { return std::unique_ptr<tvx::onboarding::DatabaseSelector>(); }, "");
  window.show();
  return QApplication::exec();
}
