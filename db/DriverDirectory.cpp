#include "db/DriverDirectory.h"

namespace zarno::db {

SettingsDriverDirectory::SettingsDriverDirectory(config::Settings settings, Driver& embedded,
                                                 Driver& oracle)
    : settings_(std::move(settings)), embedded_(embedded), oracle_(oracle) {}

void SettingsDriverDirectory::UseSettings(config::Settings settings) {
  settings_ = std::move(settings);
}

DriverRoute SettingsDriverDirectory::Route(const std::string& alias) {
  if (auto file = settings_.EmbeddedDatabaseFile(alias)) return {embedded_, *file};
  return {oracle_, alias};
}

}  // namespace zarno::db
