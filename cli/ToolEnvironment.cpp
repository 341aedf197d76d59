#include "cli/ToolEnvironment.h"

#include <utility>

#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::cli {

ToolEnvironment::ToolEnvironment(SettingsSource loadSettings)
    : loadSettings_(std::move(loadSettings)), drivers_(config::Settings{}, embedded_, oracle_) {
  datahub::soap::RegisterTVXDataHUB_Intf();
}

ToolEnvironment::~ToolEnvironment() {
  datahub::soap::UnregisterTVXDataHUB_Intf();
}

config::Settings ToolEnvironment::CurrentSettings() {
  config::Settings settings = loadSettings_();
  drivers_.UseSettings(settings);
  return settings;
}

}  // namespace zarno::cli
