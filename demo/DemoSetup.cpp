#include "demo/DemoSetup.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "base/UnicodeCase.h"
#include "config/SettingsFolders.h"
#include "db/TenantStatements.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "demo/DemoFiles.h"
#include "platform/Environment.h"
#include "platform/FileAccess.h"
#include "platform/PathText.h"
#include "platform/PrivateFiles.h"
#include "select/SessionTenantSource.h"

namespace zarno::demo {

// The simulator's demo fixture as built into the program (tools/datahub-sim/demo-fixture.json).
std::string_view DemoFixtureTemplate();

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::size_t kPasswordLength = 24;
constexpr char kDemoTenantName[] = "Demo Mandant";
constexpr char kSettingsComment[] =
    "Settings of the zarno-onboard demo. zarno-onboard demo keeps the passwords and the API\n"
    "key and writes the simulator's port into OnboardingServiceURL at every start.";

// The onboarding key and PIN of the fixture's first onboarding.
DemoOnboarding OnboardingOf(const Json& fixture) {
  const Json& first = fixture.at("onboardings").at(0);
  return {first.at("key").get<std::string>(), first.at("pin").get<std::string>()};
}

Json DemoFixture(const std::string& apiKey) {
  Json fixture = Json::parse(DemoFixtureTemplate());
  fixture["apiKeys"] = Json::array({apiKey});
  return fixture;
}

void RemoveDatabaseFiles(const fs::path& database) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    fs::remove(database.string() + suffix, ignored);
}

// Built under a temporary name and renamed when complete, so an interrupted set-up never
// leaves a database that looks finished.
void CreateDemoDatabase(const fs::path& database, const config::Settings& settings) {
  const fs::path building = database.string() + ".building";
  RemoveDatabaseFiles(building);
  try {
    const std::string file = building.string();
    db::sqlite::CreateEmbeddedTenantDatabase(file);
    db::sqlite::AddEmbeddedAccount(file, db::kInternalLogonUsername,
                                   settings.InternalLogonPassword);
    db::sqlite::AddEmbeddedAccount(file, kDemoUser, settings.DefaultLogonPassword);
    db::sqlite::AddEmbeddedTenant(file, kDemoTenant, kDemoTenantName);
    db::sqlite::AddEmbeddedBenutzer(file, kDemoTenant, kDemoUser);
  } catch (...) {
    RemoveDatabaseFiles(building);
    throw;
  }
  fs::rename(building, database);
}

bool FillMissing(std::string& value, std::size_t length) {
  if (!value.empty()) return false;
  value = RandomText(length);
  return true;
}

std::string ServiceURL(int port) {
  return std::string(kDemoServesTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) +
         "/onboarding";
}

}  // namespace

DemoPaths::DemoPaths(fs::path demoFolder)
    : folder(std::move(demoFolder)),
      settingsFile(folder / config::kSettingsFileName),
      database(folder / "demo.db"),
      fixture(folder / "datahub-sim.json"),
      certificates{folder / "ca.pem", folder / "server.pem", folder / "server.key"},
      portFile(folder / "datahub-sim.port"),
      pidFile(folder / "datahub-sim.pid"),
      simLog(folder / "datahub-sim.log") {}

fs::path DefaultDemoFolder() {
  const config::DemoFolderDefault folder = config::DefaultDemoFolder();
  if (folder.path.empty())
    throw config::SettingsError(folder.restsOn + " is not set: name the demo folder with --dir");
  return platform::PathFromText(folder.path);
}

DemoState PrepareDemoFolder(const DemoPaths& paths) {
  // A folder the demo makes is its owner's alone; one that exists keeps its mode (the files that
  // hold secrets are the owner's alone in any case), but must not let anyone else add, remove or
  // rename what it holds: whoever could would put links or files of their own in the place of
  // the demo's.
  platform::CreatePrivateFolder(paths.folder);
  const std::string folder = platform::PathText(paths.folder);
  if (platform::OthersMayChangeFolder(folder))
    throw config::SettingsError("Demo folder " + folder + " can be changed by other users; " +
                                config::PrivateFolderFix(folder) +
                                " or name a folder of your own with --dir");
  DemoState state;
  if (fs::exists(paths.settingsFile))
    state.settings = config::LoadSettingsFile(platform::PathText(paths.settingsFile));
  config::Settings& settings = state.settings;
  const bool internalMade = FillMissing(settings.InternalLogonPassword, kPasswordLength);
  const bool defaultMade = FillMissing(settings.DefaultLogonPassword, kPasswordLength);
  const bool passwordsMade = internalMade || defaultMade;
  FillMissing(settings.ServiceAPIKey, kApiKeyLength);
  settings.ServiceCAFile = kDemoServesTls ? paths.certificates.caCert.string() : std::string();
  // XE is the demo's own database, whatever the file said before.
  std::erase_if(settings.Databases,
                [](const auto& entry) { return base::UpperCase(entry.first) == kDemoAlias; });
  settings.Databases.emplace_back(kDemoAlias,
                                  config::EmbeddedDatabaseTarget(paths.database.string()));
  if (settings.OnboardingServiceURL.empty()) settings.OnboardingServiceURL = ServiceURL(0);
  config::SaveSettingsFile(platform::PathText(paths.settingsFile), settings, kSettingsComment);

  state.certificatesMade = EnsureDemoCertificates(paths.certificates);
  const Json fixture = DemoFixture(settings.ServiceAPIKey);
  state.onboarding = OnboardingOf(fixture);
  // It holds the API key the simulator accepts.
  platform::ReplacePrivateFile(paths.fixture, fixture.dump(2) + "\n");

  if (!fs::exists(paths.database)) {
    CreateDemoDatabase(paths.database, settings);
    state.databaseCreated = true;
  } else if (passwordsMade) {
    // The settings were lost while the database stayed: its accounts take the new passwords.
    db::sqlite::AddEmbeddedAccount(paths.database.string(), db::kInternalLogonUsername,
                                   settings.InternalLogonPassword);
    db::sqlite::AddEmbeddedAccount(paths.database.string(), kDemoUser,
                                   settings.DefaultLogonPassword);
  }
  return state;
}

void WriteServicePort(const DemoPaths& paths, config::Settings& settings, int port) {
  settings.OnboardingServiceURL = ServiceURL(port);
  config::SaveSettingsFile(platform::PathText(paths.settingsFile), settings, kSettingsComment);
}

}  // namespace zarno::demo
