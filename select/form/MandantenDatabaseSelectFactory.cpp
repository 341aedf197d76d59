#include "select/form/MandantenDatabaseSelectFactory.h"

#include <QApplication>
#include <QCursor>
#include <memory>
#include <utility>

#include "db/DriverDirectory.h"
#include "db/tnsnames/TnsNames.h"
#include "select/SessionTenantSource.h"
#include "select/form/TMandantenDatabaseSelectForm.h"

namespace zarno::select::form {

namespace {

// Holds the alias routes, as the first base, so that they outlive the session built on them.
struct OwnedRoutes {
  std::unique_ptr<db::DriverDirectory> routes;
};

// The dialog's session with the alias routes of the settings it was created with.
class RoutedTenantSource : private OwnedRoutes, public SessionTenantSource {
 public:
  RoutedTenantSource(std::unique_ptr<db::DriverDirectory> drivers, std::string password)
      : OwnedRoutes{std::move(drivers)}, SessionTenantSource(*routes, std::move(password)) {}
};

}  // namespace

wizard::DatabaseSelectorFactory MandantenDatabaseSelectFactory(
    std::function<config::Settings()> loadSettings, db::Driver& embedded, db::Driver& oracle) {
  return [loadSettings = std::move(loadSettings), &embedded,
          &oracle](QWidget& owner) -> std::unique_ptr<onboarding::DatabaseSelector> {
    const config::Settings settings = loadSettings();
    auto source = std::make_unique<RoutedTenantSource>(
        std::make_unique<db::SettingsDriverDirectory>(settings, embedded, oracle),
        settings.InternalLogonPassword);
    source->Session().SetBusyIndicator(
        [] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
        [] { QApplication::restoreOverrideCursor(); });
    return std::make_unique<TMandantenDatabaseSelectForm>(
        owner, db::tnsnames::OracleAliasList(settings), std::move(source));
  };
}

}  // namespace zarno::select::form
