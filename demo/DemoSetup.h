// The demo's folder and what it holds: the settings, the simulator's fixture, the test
// certificates and the demo tenant database. Everything the demo makes lives in this folder.
#pragma once

#include <filesystem>
#include <string>

#include "config/Settings.h"
#include "demo/DemoCertificates.h"

namespace zarno::demo {

inline constexpr char kDemoAlias[] = "XE";
inline constexpr int kDemoTenant = 1;
inline constexpr char kDemoTenantText[] = "0001";
inline constexpr char kDemoUser[] = "SYSDBA";
inline constexpr std::size_t kApiKeyLength = 33;

struct DemoPaths {
  explicit DemoPaths(std::filesystem::path folder);
  std::filesystem::path folder;
  std::filesystem::path settingsFile;  // ZARNOOnboaringTool.ini
  std::filesystem::path database;      // demo.db
  std::filesystem::path fixture;       // datahub-sim.json
  DemoCertificateFiles certificates;   // ca.pem, server.pem, server.key
  std::filesystem::path portFile;      // datahub-sim.port
  std::filesystem::path pidFile;       // datahub-sim.pid
  std::filesystem::path simLog;        // datahub-sim.log
};

// $XDG_DATA_HOME/zarno-onboarding/demo, else ~/.local/share/zarno-onboarding/demo.
std::filesystem::path DefaultDemoFolder();

// The onboarding key and PIN the simulator's fixture answers.
struct DemoOnboarding {
  std::string key;
  std::string pin;
};

struct DemoState {
  config::Settings settings;
  DemoOnboarding onboarding;
  bool databaseCreated = false;
  bool certificatesMade = false;
};

// Makes the folder (owner only, when it makes it) and whatever of its contents is missing; keeps
// what exists: the passwords and the API key of the settings (generated once), the database,
// certificates that are still valid. Writes the settings (mode 600) before the database gets its
// accounts, so the passwords are never lost, and the fixture with the settings' API key.
DemoState PrepareDemoFolder(const DemoPaths& paths);

// Points OnboardingServiceURL at the simulator's port and writes the settings file anew.
void WriteServicePort(const DemoPaths& paths, config::Settings& settings, int port);

}  // namespace zarno::demo
