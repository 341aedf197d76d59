// How the wizard's ellipsis button gets its selection dialog: a factory that builds, for each
// click, a TMandantenDatabaseSelectForm with the current settings, the alias list and its own
// session.
#pragma once

#include <functional>

#include "config/Settings.h"
#include "wizard/OnboardingWizard.h"

namespace zarno::db {
class Driver;
}

namespace zarno::select::form {

// Each call reads the settings with loadSettings (its errors pass to the caller, so no dialog
// opens), lists the aliases of OracleAliasList and routes each alias to `embedded` when the
// settings map it to a file, else to `oracle`. Both drivers must outlive the factory.
wizard::DatabaseSelectorFactory MandantenDatabaseSelectFactory(
    std::function<config::Settings()> loadSettings, db::Driver& embedded, db::Driver& oracle);

}  // namespace zarno::select::form
