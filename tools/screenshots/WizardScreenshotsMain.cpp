// wizard-screenshots <folder>: saves a picture of each wizard page, stepping through them
// against a scripted login and run. Use QT_QPA_PLATFORM=offscreen without a display.
#include <QApplication>
#include <QTextStream>
#include <clocale>
#include <exception>

#include "tests/wizard/SampleRun.h"
#include "tests/wizard/ScriptedBackend.h"
#include "tools/screenshots/WizardScreenshots.h"
#include "wizard/Office2019Skin.h"
#include "wizard/OnboardingWizard.h"

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  QTextStream err(stderr);
  if (argc != 2) {
    err << "usage: wizard-screenshots <folder>\n";
    return 2;
  }
  try {
    zarno::wizard::ApplyOffice2019Skin(application);
    zarno::wizard::testing::ScriptedBackend backend;
    backend.run = zarno::wizard::testing::SampleRun;
    zarno::wizard::TOnBoardingWizardForm form(
        backend,
        [](QWidget&) -> std::unique_ptr<zarno::onboarding::DatabaseSelector> { return {}; }, "");
    const QStringList files = zarno::screenshots::SaveWizardScreenshots(
        form, QString::fromLocal8Bit(argv[1]), QStringLiteral("3F2A-91C4-77D0-5B1E"),
        QStringLiteral("482913"));
    QTextStream(stdout) << files.join('\n') << '\n';
    return 0;
  } catch (const std::exception& error) {
    err << "wizard-screenshots: " << error.what() << '\n';
    return 1;
  }
}
