// The onboarding end to end: an embedded tenant database routed as alias "XE" and the DataHUB
// simulator over HTTPS on 127.0.0.1 with a test CA made at test time, reached through the real
// connector and libcurl channel.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/OracleDataSet.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/LogPage.h"
#include "tests/onboarding/RunLogLines.h"
#include "tests/support/BackendFixture.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"

namespace zarno::e2e {

using onboarding::testing::RecordingLog;

inline constexpr char kApiKey[] = "E2E-API-KEY-4711-0815-0000-000042";  // 33 characters
inline constexpr char kOperatorPassword[] = "operator-pw";              // BackendFixture's
inline constexpr char kKey[] = " E2E KEY 4711 ";                        // blanks sent as typed
inline constexpr char kPin[] = "Pin-Secret-0815";
inline constexpr char kDate[] = "21.12.2026 09:15:00";

// The service's onboardings. One company "E2E-4711" with the vendors V100 and V200
// (testsupport::VendorEntry: every secret a text of its own, so that a leak into the log can be
// found).
inline const std::string kSimFixtureJson = [] {
  auto fixture = nlohmann::ordered_json::parse(R"json({
  "apiKeys": ["E2E-API-KEY-4711-0815-0000-000042"],
  "onboardings": [
    {"key": " E2E KEY 4711 ", "pin": "Pin-Secret-0815", "entries": []},
    {"key": "TWO VENDORS", "pin": "Pin-Secret-0815", "entries": []},
    {"key": "EMPTY", "pin": "Pin-Secret-0815", "entries": []},
    {"key": "LOCKED", "pin": "Pin-Secret-0815", "returnCode": 7,
     "returnText": "Onboarding gesperrt"},
    {"key": "FAULT", "pin": "Pin-Secret-0815",
     "behaviour": {"fault": "Unknown onboarding entry"}}
  ]
})json");
  const auto v100 = testsupport::VendorEntry("E2E-4711", 100, "M\u00fcller Transporte GmbH & <Co>");
  auto sent = v100;
  sent["OnboardKey"] = "ignored";
  sent["OnboardPIN"] = "ignored";
  fixture["onboardings"][0]["entries"] = nlohmann::ordered_json::array({sent});
  fixture["onboardings"][1]["entries"] = nlohmann::ordered_json::array(
      {v100, testsupport::VendorEntry("E2E-4711", 200, "Beispiel Spedition AG")});
  return fixture.dump();
}();

// Texts that must never show in a run log or on stdout/stderr.
inline const std::vector<std::string> kSecrets = {kApiKey,
                                                  kPin,
                                                  onboarding::testing::kInternalPassword,
                                                  kOperatorPassword,
                                                  "mapped-pw",
                                                  "schema-pw",
                                                  "Queue-Secret-100",
                                                  "Queue-Secret-200",
                                                  "Zip-Secret-",
                                                  "MailPin-Secret-"};

using onboarding::testing::Concat;

// The log page's lines around the run, as RunLogPage writes them for Values().
inline const std::vector<std::string> kHeaderLines =
    onboarding::testing::HeaderLines("XE", "1", "sysdba", kDate);
inline const std::vector<std::string>& kCompletedLines = onboarding::testing::kCompletedClosing;
inline const std::vector<std::string>& kFailedLines = onboarding::testing::kFailedClosing;

// The lines of one entry whose rows are new (exists false) or found (exists true).
inline std::vector<std::string> EntryLines(const std::string& vendor, const std::string& name,
                                           bool companyExists, bool vendorExists) {
  return {"Unternehmen: E2E-4711 Firma: " + vendor + " " + name,
          "",
          "-> Prüfe Unternehmen",
          companyExists ? "  -> Unternehmen -> Exists" : "  -> Unternehmen -> Insert",
          "-> Prüfe E-Mail Unternehmen",
          companyExists ? "  -> E-Mail Unternehmen -> Edit" : "  -> E-Mail Unternehmen -> Insert",
          "-> Firmen Basisdaten",
          vendorExists ? "  -> E-Mail Firma -> Edit" : "  -> E-Mail Firma -> Insert"};
}
inline const std::string kV100Name = "Müller Transporte GmbH & <Co>";

class E2eTest : public onboarding::testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    sim_ = std::make_unique<testsupport::InProcessSim>(sim::ParseSimFixture(kSimFixtureJson));
    UseService(*sim_);
  }

  // Points the settings at `sim`, trusting the test CA.
  void UseService(testsupport::InProcessSim& sim) {
    settings_.OnboardingServiceURL = sim.Url();
    settings_.ServiceAPIKey = kApiKey;
    settings_.ServiceCAFile = sim.CaFile().string();
  }

  onboarding::OnboardingBackend& RealBackend() {
    return backend_ ? *backend_
                    : Backend(onboarding::DataHubServiceFactory([this] { return settings_; }));
  }

  static onboarding::RunValues Values(std::string key = kKey, std::string pin = kPin) {
    return {Page("sysdba", kOperatorPassword), std::move(key), std::move(pin)};
  }

  // The login (when the session is not connected) and the log page's sequence, as the wizard
  // and the command line do them. Checks that no secret shows in the log or on stdout/stderr.
  onboarding::LogPageOutcome Run(const onboarding::RunValues& values = Values()) {
    onboarding::OnboardingBackend& backend = RealBackend();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    if (!backend.Session().Session().Connected()) {
      EXPECT_TRUE(backend.DoDBLogin(values.Database));
    }
    const onboarding::LogPageOutcome outcome = onboarding::RunLogPage(
        values, [] { return std::string(kDate); }, log_,
        [&](const onboarding::RunValues& v, onboarding::LineSink& sink) {
          return backend.DoOnboaring(v, sink);
        });
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ExpectNoSecretIn(log_.lines, "run log");
    ExpectNoSecretIn({out, err}, "stdout/stderr");
    return outcome;
  }

  static void ExpectNoSecretIn(const std::vector<std::string>& texts, const char* where) {
    for (const std::string& text : texts) {
      for (const std::string& secret : kSecrets) {
        EXPECT_EQ(text.find(secret), std::string::npos)
            << secret << " in " << where << ": " << text;
      }
    }
  }

  // Every column of each row of `sql` by name; NULL as "".
  std::vector<std::map<std::string, std::string>> Table(const std::string& sql) {
    auto session = Observer();
    db::OracleDataSet query(*session, sql);
    query.Open();
    std::vector<std::map<std::string, std::string>> rows;
    for (; !query.Eof(); query.Next()) {
      auto& row = rows.emplace_back();
      for (const auto& field : query.Fields()) row[field.Name()] = field.AsString();
    }
    return rows;
  }

  // The row's columns named in `expected` hold those values; every other column is NULL.
  static void ExpectRow(const std::map<std::string, std::string>& row,
                        const std::map<std::string, std::string>& expected) {
    for (const auto& [column, value] : row) {
      SCOPED_TRACE(column);
      const auto wanted = expected.find(column);
      EXPECT_EQ(value, wanted == expected.end() ? "" : wanted->second);
    }
    for (const auto& [column, value] : expected) {
      EXPECT_TRUE(row.contains(column)) << "no column " << column;
    }
  }

  std::unique_ptr<testsupport::InProcessSim> sim_;
  RecordingLog log_;
};

}  // namespace zarno::e2e
