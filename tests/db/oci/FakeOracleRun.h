// A whole onboarding run over the Oracle driver and the fake client, with the round trips the
// fake counted at the start of each entry: what the round-trip tests and the slow-link benchmark
// share. The login goes without delay and is neither counted in the run nor timed; the run is
// timed from the start of DoOnboaring to its end, after its last commit (the service's answer is
// at hand at once).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/Settings.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/DriverDirectory.h"
#include "db/drivers/oci/OciDriver.h"
#include "onboarding/OnboardingBackend.h"

namespace zarno::db::testing {

// Round trips by kind ("execute", ...), and of all kinds under "all".
using RoundTripCounts = std::map<std::string, int>;

inline constexpr const char* kRoundTripKinds[] = {
    "attach",   "logon", "execute", "describe", "fetch",  "cancel", "commit",
    "rollback", "ping",  "version", "break",    "logoff", "detach"};

// The fake's counter (fake_oci_round_trips) and delay (fake_oci_set_round_trip_delay).
struct FakeRoundTripControl {
  std::function<int(const char*)> count;
  std::function<void(int microseconds)> setDelay;

  RoundTripCounts Now() const {
    RoundTripCounts counts;
    for (const char* kind : kRoundTripKinds) counts[kind] = count(kind);
    counts["all"] = count("");
    return counts;
  }
};

inline RoundTripCounts Difference(const RoundTripCounts& later, const RoundTripCounts& earlier) {
  RoundTripCounts difference;
  for (const auto& [kind, count] : later) difference[kind] = count - earlier.at(kind);
  return difference;
}

struct FakeRunResult {
  double seconds = 0;
  RoundTripCounts run;                   // from the service call to the end of the run
  std::vector<RoundTripCounts> atEntry;  // the counts when each entry's first line was logged
  std::vector<std::string> log;

  // The round trips of one entry, the same for every entry from the second on (the first may
  // prepare what the others reuse): from one entry's first log line to the next one's. Throws
  // when two such entries differ.
  RoundTripCounts PerEntry() const {
    if (atEntry.size() < 3) throw std::logic_error("three entries at least");
    const RoundTripCounts perEntry = Difference(atEntry[2], atEntry[1]);
    for (std::size_t i = 2; i + 1 < atEntry.size(); ++i) {
      if (Difference(atEntry[i + 1], atEntry[i]) != perEntry) {
        throw std::logic_error("entries with different round trips");
      }
    }
    return perEntry;
  }
};

// Logs on to the fake client at `clientPath` as operator "sysdba" of tenant 1 (the settings'
// internal password `internalPassword`), then runs once over `list` with `delayMicroseconds` per
// round trip. Throws when the login or the run fails.
inline FakeRunResult RunOverFakeClient(const std::string& clientPath,
                                       const FakeRoundTripControl& fake,
                                       std::unique_ptr<datahub::TOnboardingList> list,
                                       const std::string& internalPassword,
                                       const std::string& operatorPassword,
                                       int delayMicroseconds = 0) {
  using Clock = std::chrono::steady_clock;

  class Answer : public onboarding::OnboardingService {
   public:
    Answer(std::unique_ptr<datahub::TOnboardingList>& list, const FakeRoundTripControl& fake,
           RoundTripCounts& atCall)
        : list_(list), fake_(fake), atCall_(atCall) {}
    void GetOnboardingInfo(const std::string&, const std::string&,
                           std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                           std::unique_ptr<datahub::TReturnCode>& ReturnCode) override {
      atCall_ = fake_.Now();
      OnboardingInfo = std::move(list_);
      ReturnCode = std::make_unique<datahub::TReturnCode>();
    }

   private:
    std::unique_ptr<datahub::TOnboardingList>& list_;
    const FakeRoundTripControl& fake_;
    RoundTripCounts& atCall_;
  };

  class EntryCounts : public onboarding::LineSink {
   public:
    EntryCounts(FakeRunResult& result, const FakeRoundTripControl& fake)
        : result_(result), fake_(fake) {}
    void DisplayMessage(std::string_view line) override {
      if (line.starts_with("Unternehmen: ")) result_.atEntry.push_back(fake_.Now());
      result_.log.emplace_back(line);
    }
    void ClearLogs() override {}
    void Idle() override {}
    void Flush() override {}

   private:
    FakeRunResult& result_;
    const FakeRoundTripControl& fake_;
  };

  FakeRunResult result;
  RoundTripCounts atCall;
  oci::OciDriver driver({clientPath});
  SingleDriverDirectory drivers(driver);
  config::Settings settings;
  settings.InternalLogonPassword = internalPassword;
  onboarding::OnboardingBackend backend(
      drivers, [&] { return settings; },
      [&](onboarding::LineSink&) { return std::make_unique<Answer>(list, fake, atCall); });
  const onboarding::RunValues values{{"ORCL", "0001", "sysdba", operatorPassword}, "KEY", "4711"};
  fake.setDelay(0);
  if (!backend.DoDBLogin(values.Database)) throw std::runtime_error("the login failed");
  EntryCounts log(result, fake);
  fake.setDelay(delayMicroseconds);
  const Clock::time_point start = Clock::now();
  const bool ran = backend.DoOnboaring(values, log);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.run = Difference(fake.Now(), atCall);
  fake.setDelay(0);
  backend.LogOff();
  if (!ran) throw std::runtime_error("the run failed");
  return result;
}

}  // namespace zarno::db::testing
