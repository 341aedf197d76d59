// The command line in-process: cli::Run over string streams, against a real embedded tenant
// database routed as alias "XE" and the DataHUB simulator over HTTPS on 127.0.0.1, with the
// settings in a real file (mode 600) that ZARNO_ONBOARDING_SETTINGS names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "config/Settings.h"
#include "db/DriverDirectory.h"
#include "db/OracleDataSet.h"
#include "db/OracleSession.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"

namespace zarno::cli::testing {

inline constexpr char kApiKey[] = "CLI-API-KEY-4711-0815-0000-000042";  // 33 characters
inline constexpr char kInternalPassword[] = "internal-Secret-1";
inline constexpr char kOperatorPassword[] = "operator-Secret-2";
inline constexpr char kPin[] = "Pin-Secret-0815";

// One company with two vendors (testsupport::VendorEntry: every secret a text of its own, so a
// leak can be found), and the onboardings of the other cases.
inline const std::string kSimFixtureJson = [] {
  auto fixture = nlohmann::ordered_json::parse(R"json({
  "apiKeys": ["CLI-API-KEY-4711-0815-0000-000042"],
  "onboardings": [
    {"key": "KEY-4711", "pin": "Pin-Secret-0815", "entries": []},
    {"key": "KEY-LONG-VENDOR", "pin": "Pin-Secret-0815", "entries": [
      {"CompanyID": "C-4711", "VendorID": "V-1234567890-1234567890-1234567890",
       "VendorName": "Zu lang", "MessageQueuePassword": "Queue-Secret-300"}]},
    {"key": "KEY-CONTROL", "pin": "Pin-Secret-0815", "entries": [
      {"CompanyID": "C-4711", "VendorID": "V900",
       "VendorName": "Rot\u001b[31m\u0007\u0008\u009b2J\nForged: line",
       "MessageQueuePassword": "Queue-Secret-900"}]},
    {"key": "KEY-CODE-1", "pin": "Pin-Secret-0815", "returnCode": 1,
     "returnText": "Key oder PIN falsch"},
    {"key": "KEY-CODE-7", "pin": "Pin-Secret-0815", "returnCode": 7,
     "returnText": "Onboarding gesperrt"},
    {"key": "KEY-FAULT", "pin": "Pin-Secret-0815",
     "behaviour": {"fault": "Unknown onboarding entry"}},
    {"key": "KEY-SLOW", "pin": "Pin-Secret-0815", "behaviour": {"delayMs": 4000}},
    {"key": "KEY-TEXTS", "pin": "Pin-Secret-0815", "entries": [
      {"CompanyID": "C0 \u0001\u0008\t\u000b\f\u001b\u001f\u007f end",
       "VendorID": "\"quoted\" back\\slash /slash & <tag>",
       "VendorName": "M\u00fcller \u2013 Stra\u00dfe \u20ac \u65e5\u672c \ud83d\ude00",
       "CompanyMessageQueue": "C1 \u0080\u0085\u009f, NBSP\u00a0end",
       "CompanyEMailAddress": "line\nbreak", "ContractorMessageQueue": "",
       "MessageQueuePassword": "\u0001\u00fc", "OnboardKey": "KEY-TEXTS"},
      {"CompanyID": "C-2"}]}
  ]
})json");
  auto first = testsupport::VendorEntry("C-4711", 100, "M\u00fcller Transporte");
  first["OnboardKey"] = "KEY-4711";
  first["OnboardPIN"] = kPin;
  auto second = testsupport::VendorEntry("C-4711", 200, "Beispiel AG");
  second["EMailPin"] = "";
  fixture["onboardings"][0]["entries"] = nlohmann::ordered_json::array({first, second});
  return fixture.dump();
}();

// Texts that must never appear on stdout or stderr.
inline const std::vector<std::string> kSecrets = {
    kApiKey,         kInternalPassword, kOperatorPassword, kPin,
    "Queue-Secret-", "Zip-Secret-",     "MailPin-Secret-", "mapped-Secret-3"};

inline void ExpectNoSecretIn(const std::string& text, const std::string& where) {
  for (const std::string& secret : kSecrets)
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " on " << where << ":\n" << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines a program wrote in text mode to a file or a pipe, split at the system's line end.
inline std::vector<std::string> OutputLines(const std::string& text) {
  const std::string_view end = platform::TextOutputLineEnd();
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t at = text.find(end, from);
    if (at == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, at - from));
    from = at + end.size();
  }
  return lines;
}

// Sets or removes environment variables and puts the earlier values back when it goes.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        platform::SetEnvironmentValue(it->first.c_str(), *it->second);
      else
        platform::UnsetEnvironmentValue(it->first.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    platform::SetEnvironmentValue(name.c_str(), value);
  }
  void Unset(const std::string& name) {
    Save(name);
    platform::UnsetEnvironmentValue(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    saved_.emplace_back(name, platform::EnvironmentValue(name.c_str()));
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Runs zarno-onboard in this process with `input` as stdin; checks that no secret shows.
inline CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input = "",
                        bool checkSecrets = true) {
  std::istringstream in(input);
  std::ostringstream out, err;
  Streams streams{in, out, err};
  const int status = Run(arguments, ToolCommands(), streams);
  CliResult result{status, out.str(), err.str()};
  if (checkSecrets) {
    ExpectNoSecretIn(result.out, "stdout");
    ExpectNoSecretIn(result.err, "stderr");
  }
  return result;
}

inline void WriteFile(const std::filesystem::path& file, const std::string& text,
                      unsigned mode = 0600) {
  test::WriteFileWithMode(file, text, mode);
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = (dir_.Path() / "tenant.db").string();
    MakeTenantDatabase(database_);
    sim_ = std::make_unique<testsupport::InProcessSim>(sim::ParseSimFixture(kSimFixtureJson));
    settingsFile_ = dir_.Path() / "ZARNOOnboaringTool.ini";
    WriteSettings();
    environment_.Set("ZARNO_ONBOARDING_SETTINGS", settingsFile_.string());
    // The runs' records go to the test's folder, never to the user's.
    recordsFolder_ = dir_.Path() / "state" / "zarno-onboarding" / "runs";
    environment_.Set("XDG_STATE_HOME", (dir_.Path() / "state").string());
    environment_.Set("LOCALAPPDATA", (dir_.Path() / "state").string());
    for (const char* name : {"ZARNO_PASSWORD", "ZARNO_ONBOARDING_PIN", "ZARNO_ONBOARDING_KEY"})
      environment_.Unset(name);
  }

  static void MakeTenantDatabase(const std::string& file) {
    db::sqlite::CreateEmbeddedTenantDatabase(file);
    db::sqlite::AddEmbeddedAccount(file, "tvxinternal", kInternalPassword);
    db::sqlite::AddEmbeddedAccount(file, "SYSDBA", kOperatorPassword);
    db::sqlite::AddEmbeddedTenant(file, 1, "Muster");
  }

  // Serves the onboardings of kSimFixtureJson and those of `more` (a JSON array of them) from a
  // simulator started anew, which the settings then name.
  void ServeAlso(const std::string& more) {
    nlohmann::ordered_json fixture = nlohmann::ordered_json::parse(kSimFixtureJson);
    for (const auto& onboarding : nlohmann::ordered_json::parse(more))
      fixture["onboardings"].push_back(onboarding);
    sim_ = std::make_unique<testsupport::InProcessSim>(sim::ParseSimFixture(fixture.dump()));
    WriteSettings();
  }

  void WriteSettings(const std::string& extraOnboarding = "", unsigned mode = 0600) {
    WriteFile(settingsFile_,
              "[Onboarding]\n"
              "OnboardingServiceURL=" +
                  sim_->Url() +
                  "\n"
                  "ServiceAPIKey=" +
                  kApiKey +
                  "\n"
                  "InternalLogonPassword=" +
                  kInternalPassword +
                  "\n"
                  "ServiceCAFile=" +
                  sim_->CaFile().string() + "\n" + extraOnboarding +
                  "[Databases]\n"
                  "XE=sqlite:" +
                  database_ + "\n",
              mode);
  }

  // Every row of `sql` with its columns joined by "|" (NULL as ""), read by a session of its
  // own on the tenant database.
  std::vector<std::string> Rows(const std::string& sql, const std::string& file = {}) {
    config::Settings settings;
    settings.Databases = {{"XE", "sqlite:" + (file.empty() ? database_ : file)}};
    db::sqlite::EmbeddedDriver embedded;
    db::SettingsDriverDirectory routes(settings, embedded, embedded);
    db::OracleSession session(routes);
    session.LogonUsername = "tvxinternal";
    session.LogonPassword = kInternalPassword;
    session.LogonDatabase = "XE";
    session.LogOn();
    db::OracleDataSet query(session, sql);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      std::string row;
      for (const auto& field : query.Fields()) {
        if (!row.empty()) row += "|";
        row += field.AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  testsupport::TempDir dir_;
  std::string database_;
  std::unique_ptr<testsupport::InProcessSim> sim_;
  std::filesystem::path settingsFile_;
  std::filesystem::path recordsFolder_;  // where the tool's own records folder lies
  ScopedEnvironment environment_;
};

}  // namespace zarno::cli::testing
