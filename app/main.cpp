// ZARNOOnboaringTool: composes the drivers, the DataHUB client, the wizard and the start table.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/RunApplication.h"
#include "app/StartRows.h"
#include "app/VirtualUILoader.h"
#include "base/ErrorGuard.h"
#include "config/BrowserSession.h"
#include "config/Settings.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"
#include "db/DriverDirectory.h"
#include "db/drivers/oci/OciDriver.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/OnboardingBackend.h"
#include "onboarding/RecordedBackend.h"
#include "platform/Process.h"
#include "platform/ProcessHardening.h"
#include "platform/Registry.h"
#include "select/form/MandantenDatabaseSelectFactory.h"
#include "wizard/Office2019Skin.h"
#include "wizard/OnboardingWizard.h"

int main(int argc, char** argv) {
  using namespace zarno;
  // The passwords, the PIN and the API key must not reach a core file.
  platform::DisableCoreDumps();

  const std::unique_ptr<platform::Registry> registry = platform::SystemRegistry();
  app::VirtualUILoader virtualUI(*registry, platform::ModuleFolder());
  const app::StartRow dataHubTypes{"TVXDataHUB_Intf",
                                   [] { datahub::soap::RegisterTVXDataHUB_Intf(); },
                                   [] { datahub::soap::UnregisterTVXDataHUB_Intf(); }};

  db::sqlite::EmbeddedDriver embedded;
  db::oci::OciDriver oracle;
  db::SettingsDriverDirectory drivers(config::Settings{}, embedded, oracle);
  // Read at every login and run, so an edited settings file takes effect without a restart.
  const auto currentSettings = [&drivers] {
    config::Settings settings = config::LoadSettings();
    drivers.UseSettings(settings);
    return settings;
  };
  onboarding::OnboardingBackend backend(drivers, currentSettings,
                                        onboarding::DataHubServiceFactory(currentSettings));
  // Every run leaves its record in the records folder.
  onboarding::RecordedBackend recordedBackend(backend, currentSettings);

  app::ApplicationSetup setup;
  setup.startRows = app::StandardStartRows(dataHubTypes, virtualUI);
  setup.createMainWindow = [&]() -> std::unique_ptr<QWidget> {
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      wizard::ApplyOffice2019Skin(*application);
    }
    // A settings file that cannot be used is shown, and the window opens all the same. In a
    // browser session whoever holds the link would log on with a prefilled password, so the
    // field starts empty there.
    const bool inBrowser = config::InBrowserSession();
    std::string defaultLogonPassword;
    base::Guarded([&] {
      const config::Settings settings = currentSettings();
      if (!inBrowser) defaultLogonPassword = settings.DefaultLogonPassword;
    });
    auto window = std::make_unique<wizard::TOnBoardingWizardForm>(
        recordedBackend,
        select::form::MandantenDatabaseSelectFactory([] { return config::LoadSettings(); },
                                                     embedded, oracle),
        defaultLogonPassword);
    // The browser session's display has no window manager to place the wizard and give it
    // the keyboard: centred here, and made active once it is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); inBrowser && screen) {
      window->adjustSize();
      window->move(screen->geometry().center() - window->rect().center());
      QTimer::singleShot(0, window.get(), [shown = window.get()] { shown->activateWindow(); });
    }
    return window;
  };
  return app::RunApplication(argc, argv, std::move(setup));
}
