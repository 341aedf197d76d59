// demo-screenshots <folder> <key> <pin>: steps the wizard through its four pages against the
// real login and run, with the settings named by ZARNO_ONBOARDING_SETTINGS (the demo's), and
// saves a picture of each page. The README's pictures come from here.
#include <QApplication>
#include <QTextStream>
#include <clocale>
#include <exception>

#include "config/Settings.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"
#include "db/DriverDirectory.h"
#include "db/drivers/oci/OciDriver.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/OnboardingBackend.h"
#include "tools/screenshots/WizardScreenshots.h"
#include "wizard/Office2019Skin.h"
#include "wizard/OnboardingWizard.h"

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  QTextStream err(stderr);
  if (argc != 4) {
    err << "usage: demo-screenshots <folder> <onboarding key> <onboarding PIN>\n";
    return 2;
  }
  try {
    using namespace zarno;
    wizard::ApplyOffice2019Skin(application);
    datahub::soap::RegisterTVXDataHUB_Intf();
    db::sqlite::EmbeddedDriver embedded;
    db::oci::OciDriver oracle;
    const config::Settings settings = config::LoadSettings();
    db::SettingsDriverDirectory drivers(settings, embedded, oracle);
    const auto currentSettings = [&settings] { return settings; };
    onboarding::OnboardingBackend backend(drivers, currentSettings,
                                          onboarding::DataHubServiceFactory(currentSettings));
    wizard::TOnBoardingWizardForm form(
        backend, [](QWidget&) -> std::unique_ptr<onboarding::DatabaseSelector> { return {}; },
        settings.DefaultLogonPassword);
    const QStringList files = zarno::screenshots::SaveWizardScreenshots(
        form, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
        QString::fromLocal8Bit(argv[3]));
    form.close();
    datahub::soap::UnregisterTVXDataHUB_Intf();
    QTextStream(stdout) << files.join('\n') << '\n';
    return 0;
  } catch (const std::exception& error) {
    err << "demo-screenshots: " << error.what() << '\n';
    return 1;
  }
}
