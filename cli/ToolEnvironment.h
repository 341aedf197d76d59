// What the commands work with, composed as the GUI composes it: the embedded and the Oracle
// driver behind the alias routes of the settings, the settings read anew at every login and
// run, and the DataHUB types registered for the command's lifetime.
#pragma once

#include <functional>

#include "config/Settings.h"
#include "db/DriverDirectory.h"
#include "db/drivers/oci/OciDriver.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"

namespace zarno::cli {

class ToolEnvironment {
 public:
  using SettingsSource = std::function<config::Settings()>;

  // `loadSettings` reads the settings file (LoadSettings for the commands, the demo's own file
  // for the demo); its SettingsError passes to the caller.
  explicit ToolEnvironment(SettingsSource loadSettings = [] { return config::LoadSettings(); });
  ~ToolEnvironment();
  ToolEnvironment(const ToolEnvironment&) = delete;
  ToolEnvironment& operator=(const ToolEnvironment&) = delete;

  // Reads the settings and routes the aliases by them from now on.
  config::Settings CurrentSettings();
  // The source the login and the run read through (CurrentSettings).
  SettingsSource CurrentSettingsSource() {
    return [this] { return CurrentSettings(); };
  }
  db::DriverDirectory& Drivers() { return drivers_; }

 private:
  SettingsSource loadSettings_;
  db::sqlite::EmbeddedDriver embedded_;
  db::oci::OciDriver oracle_;
  db::SettingsDriverDirectory drivers_;
};

}  // namespace zarno::cli
