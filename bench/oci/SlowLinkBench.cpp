// The onboarding run over the Oracle driver and the fake client with a delay on every round
// trip to the server (1, 10 and 30 ms), for 100 entries, each a company of its own with one
// vendor:
//   insert  an empty tenant: every row is looked up and inserted;
//   edit    a second run over the same rows: every row is found, read again and left as it is;
//   post    a second run with a changed e-mail address and ZIP password: the e-mail company and
//           the vendor rows are posted (locked without waiting, compared, updated, committed).
// The fake keeps the four tables in memory, so the run finds what it wrote. Each benchmark logs
// on afresh (without delay; the logon is not timed) and times DoOnboaring, which includes the
// final commit. Counters: the run's round trips ("trips") and those of one entry ("per_entry",
// from the second entry's first log line to the last entry's), by kind as well.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTenant.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/DriverDirectory.h"
#include "db/drivers/oci/OciDriver.h"
#include "onboarding/OnboardingBackend.h"
#include "platform/DynamicLibrary.h"
#include "tests/db/oci/FakeTenantTables.h"

namespace tvx::bench {
namespace {

using Clock = std::chrono::steady_clock;

enum class Path { Insert, Edit, Post };

constexpr int kEntries = 100;
constexpr const char* kKinds[] = {"execute", "describe", "fetch",  "cancel", "commit",
                                  "rollback", "ping",    "version"};

// The fake client's script functions, in the library the driver loads.
class FakeScript {
 public:
  FakeScript() : library_(platform::DynamicLibrary::Open(TVX_BENCH_FAKE_CLIENT)) {
    Resolve("fake_oci_reset", reset);
    Resolve("fake_oci_add_query", addQuery);
    Resolve("fake_oci_add_row", addRow);
    Resolve("fake_oci_keep_table", keepTable);
    Resolve("fake_oci_set_round_trip_delay", setDelay);
    Resolve("fake_oci_round_trips", roundTrips);
  }
  void (*reset)() = nullptr;
  void (*addQuery)(const char*, const char*) = nullptr;
  void (*addRow)(int, const char* const*) = nullptr;
  void (*keepTable)(const char*, const char*) = nullptr;
  void (*setDelay)(int) = nullptr;
  int (*roundTrips)(const char*) = nullptr;

  // The login's rows and four empty tables.
  void EmptyTenant() {
    reset();
    db::testing::ScriptLoginQueries([&](const char* fragment,
                                        const char* columns) { addQuery(fragment, columns); },
                                    [&](const char* mandant, const char* name) {
                                      const char* row[] = {mandant, name};
                                      addRow(2, row);
                                    });
    for (const db::testing::FakeTableSpec& table : db::testing::kFakeTenantTables) {
      keepTable(table.name, table.columns);
    }
  }

 private:
  template <typename Fn>
  void Resolve(const char* name, Fn& slot) {
    void* symbol = library_.FindSymbol(name);
    if (symbol == nullptr) throw std::runtime_error(name);
    slot = reinterpret_cast<Fn>(symbol);
  }
  platform::DynamicLibrary library_;
};

FakeScript& Fake() {
  static FakeScript fake;
  return fake;
}

// Notes the round trips, by kind, at the first log line of each entry.
class EntryTrips : public onboarding::LineSink {
 public:
  void DisplayMessage(std::string_view line) override {
    if (!line.starts_with("Unternehmen: ")) return;
    std::map<std::string, int> counts;
    for (const char* kind : kKinds) counts[kind] = Fake().roundTrips(kind);
    counts["all"] = Fake().roundTrips("");
    atEntry.push_back(std::move(counts));
  }
  void ClearLogs() override {}
  void Idle() override {}
  void Flush() override {}
  std::vector<std::map<std::string, int>> atEntry;
};

class PreparedAnswer : public onboarding::OnboardingService {
 public:
  explicit PreparedAnswer(std::unique_ptr<datahub::TOnboardingList> list)
      : list_(std::move(list)) {}
  void GetOnboardingInfo(const std::string&, const std::string&,
                         std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<datahub::TReturnCode>& ReturnCode) override {
    OnboardingInfo = std::move(list_);
    ReturnCode = std::make_unique<datahub::TReturnCode>();
  }

 private:
  std::unique_ptr<datahub::TOnboardingList> list_;
};

// Entries of one vendor each, every one with a company of its own; `changed` gives other
// values to the columns a second run then posts.
std::vector<BenchEntry> Entries(bool changed) {
  std::vector<BenchEntry> entries = MakeEntries(kEntries);
  for (BenchEntry& e : entries) {
    e.CompanyID = std::string("C").append(e.VendorID.substr(1));
    e.CompanyMessageQueue = "MQ-" + e.CompanyID;
    e.CompanyEMailAddress = "onboarding-" + e.CompanyID + (changed ? "@example.net" : "@example.org");
    if (changed) e.ZIPPassword += "-new";
  }
  return entries;
}

// Logs on as the wizard does and runs once over `entries`; the seconds of DoOnboaring.
double RunOnce(const std::vector<BenchEntry>& entries, int delayMicroseconds,
               onboarding::LineSink& log) {
  db::oci::OciDriver driver({TVX_BENCH_FAKE_CLIENT});
  db::SingleDriverDirectory drivers(driver);
  config::Settings settings;
  settings.InternalLogonPassword = kInternalPassword;
  settings.ServiceAPIKey = kApiKey;
  onboarding::OnboardingBackend backend(
      drivers, [&] { return settings; },
      [&](onboarding::LineSink&) {
        return std::make_unique<PreparedAnswer>(MakeList(entries));
      });
  const onboarding::RunValues values{{"ORCL", "0001", "sysdba", kOperatorPassword}, "KEY", kPin};
  Fake().setDelay(0);
  if (!backend.DoDBLogin(values.Database)) throw std::runtime_error("login failed");
  Fake().setDelay(delayMicroseconds);
  const Clock::time_point start = Clock::now();
  if (!backend.DoOnboaring(values, log)) throw std::runtime_error("the run failed");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Fake().setDelay(0);
  backend.LogOff();
  return seconds;
}

void BM_SlowLinkRun(benchmark::State& state, Path path) {
  const int delayMicroseconds = static_cast<int>(state.range(0)) * 1000;
  EntryTrips trips;
  int runTrips = 0;
  for (auto _ : state) {
    Fake().EmptyTenant();
    if (path != Path::Insert) {
      EntryTrips first;
      RunOnce(Entries(false), 0, first);
    }
    trips = EntryTrips();
    try {
      const int before = Fake().roundTrips("");
      state.SetIterationTime(RunOnce(Entries(path == Path::Post), delayMicroseconds, trips));
      runTrips = Fake().roundTrips("") - before;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.counters["trips"] = runTrips;
  if (trips.atEntry.size() == static_cast<std::size_t>(kEntries)) {
    const auto& second = trips.atEntry[1];
    const auto& last = trips.atEntry.back();
    for (const auto& [kind, count] : last) {
      const double perEntry = static_cast<double>(count - second.at(kind)) / (kEntries - 2);
      if (kind == "all") {
        state.counters["per_entry"] = perEntry;
      } else if (perEntry > 0) {
        state.counters[kind] = perEntry;
      }
    }
  }
}

#define TVX_SLOW_LINK_DELAYS \
  Arg(1)->Arg(10)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_SlowLinkRun, insert, Path::Insert)->TVX_SLOW_LINK_DELAYS;
BENCHMARK_CAPTURE(BM_SlowLinkRun, edit, Path::Edit)->TVX_SLOW_LINK_DELAYS;
BENCHMARK_CAPTURE(BM_SlowLinkRun, post, Path::Post)->TVX_SLOW_LINK_DELAYS;

}  // namespace
}  // namespace tvx::bench

BENCHMARK_MAIN();
