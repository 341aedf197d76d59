// The onboarding run for 1, 100 and 10 000 entries against an embedded tenant database, first
// run (empty tables) and repeated run (every row found):
//   BM_WholeRun     DoOnboaring through the connector and the libcurl channel to datahub-sim
//                   over HTTPS on 127.0.0.1 (the simulator's answer included);
//   BM_RunDatabase  the same run over an answer handed over in memory: its database work
//                   through the access layer and the embedded driver;
//   BM_BareSqlite   the same statements, commits and journal settings on the bare SQLite API.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BareSqliteRun.h"
#include "bench/BenchTenant.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/DriverDirectory.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/OnboardingBackend.h"
#include "tests/support/SimTestSupport.h"

namespace tvx::bench {
namespace {

enum class Mode { First, Repeated };

constexpr char kKey[] = "BENCH-KEY";

class CountingLog : public onboarding::LineSink {
 public:
  void DisplayMessage(std::string_view) override { ++lines; }
  void ClearLogs() override { lines = 0; }
  long lines = 0;
};

// Hands the run the list it was given, as a service would after reading its answer.
class PreparedAnswer : public onboarding::OnboardingService {
 public:
  explicit PreparedAnswer(std::unique_ptr<datahub::TOnboardingList>& next) : next_(next) {}
  void GetOnboardingInfo(const std::string&, const std::string&,
                         std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<datahub::TReturnCode>& ReturnCode) override {
    OnboardingInfo = std::move(next_);
    ReturnCode = std::make_unique<datahub::TReturnCode>();
  }

 private:
  std::unique_ptr<datahub::TOnboardingList>& next_;
};

// A logged-on backend over its own tenant database; the service comes from the subclass.
class RunHarness {
 public:
  explicit RunHarness(int entries) : entries_(MakeEntries(entries)), drivers_(driver_) {}
  virtual ~RunHarness() = default;

  void LogOn(onboarding::OnboardingServiceFactory makeService) {
    backend_ = std::make_unique<onboarding::OnboardingBackend>(
        drivers_, [this] { return settings_; }, std::move(makeService));
    if (!backend_->DoDBLogin(values_.Database)) throw std::runtime_error("login failed");
  }
  // Called with the timer stopped before each measured run.
  virtual void PrepareRun() {}
  bool Run() { return backend_->DoOnboaring(values_, log_); }
  const std::string& File() const { return tenant_.File(); }
  int Entries() const { return static_cast<int>(entries_.size()); }

 protected:
  std::vector<BenchEntry> entries_;
  BenchTenant tenant_;
  config::Settings settings_ = [] {
    config::Settings s;
    s.InternalLogonPassword = kInternalPassword;
    s.ServiceAPIKey = kApiKey;
    return s;
  }();

 private:
  db::sqlite::EmbeddedDriver driver_;
  db::SingleDriverDirectory drivers_;  // the alias is the tenant file
  onboarding::RunValues values_{{tenant_.File(), "0001", "sysdba", kOperatorPassword}, kKey, kPin};
  std::unique_ptr<onboarding::OnboardingBackend> backend_;
  CountingLog log_;
};

class SimulatorHarness : public RunHarness {
 public:
  explicit SimulatorHarness(int entries) : RunHarness(entries), sim_(Fixture(entries_)) {
    settings_.OnboardingServiceURL = sim_.Url();
    settings_.ServiceCAFile = sim_.CaFile().string();
    LogOn(onboarding::DataHubServiceFactory([this] { return settings_; }));
  }

 private:
  static sim::SimFixture Fixture(const std::vector<BenchEntry>& entries) {
    sim::SimFixture fixture;
    fixture.apiKeys = {kApiKey};
    sim::SimOnboarding onboarding;
    onboarding.key = kKey;
    onboarding.pin = kPin;
    onboarding.entries = EntriesJson(entries);
    fixture.onboardings.push_back(std::move(onboarding));
    return fixture;
  }
  testsupport::InProcessSim sim_;
};

class InMemoryAnswerHarness : public RunHarness {
 public:
  explicit InMemoryAnswerHarness(int entries) : RunHarness(entries) {
    LogOn([this](onboarding::LineSink&) { return std::make_unique<PreparedAnswer>(next_); });
  }
  void PrepareRun() override { next_ = MakeList(entries_); }

 private:
  std::unique_ptr<datahub::TOnboardingList> next_;
};

// One harness per kind and size for the whole process: logging on and starting the simulator
// are not what is measured.
template <typename Harness>
Harness& Shared(int entries) {
  static std::map<int, std::unique_ptr<Harness>> harnesses;
  auto& harness = harnesses[entries];
  if (!harness) harness = std::make_unique<Harness>(entries);
  return *harness;
}

void SetCounters(benchmark::State& state, int entries) {
  state.counters["entries"] = entries;
  state.counters["per_entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Harness>
void MeasureRun(benchmark::State& state, Mode mode) {
  Harness& harness = Shared<Harness>(static_cast<int>(state.range(0)));
  if (mode == Mode::Repeated) {
    ClearOnboardingRows(harness.File());
    harness.PrepareRun();
    if (!harness.Run()) state.SkipWithError("the first run failed");
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (mode == Mode::First) ClearOnboardingRows(harness.File());
    harness.PrepareRun();
    state.ResumeTiming();
    if (!harness.Run()) state.SkipWithError("the run failed");
  }
  SetCounters(state, harness.Entries());
}

void BM_WholeRun(benchmark::State& state, Mode mode) {
  MeasureRun<SimulatorHarness>(state, mode);
}
void BM_RunDatabase(benchmark::State& state, Mode mode) {
  MeasureRun<InMemoryAnswerHarness>(state, mode);
}

void BM_BareSqlite(benchmark::State& state, Mode mode) {
  const int count = static_cast<int>(state.range(0));
  static std::map<int, std::pair<std::unique_ptr<BenchTenant>, std::unique_ptr<BareSqliteRun>>>
      baselines;
  auto& [tenant, bare] = baselines[count];
  if (!tenant) {
    tenant = std::make_unique<BenchTenant>();
    bare = std::make_unique<BareSqliteRun>(tenant->File());
  }
  const std::vector<BenchEntry> entries = MakeEntries(count);
  if (mode == Mode::Repeated) {
    ClearOnboardingRows(tenant->File());
    bare->Run(entries, kOperator);
  }
  for (auto _ : state) {
    if (mode == Mode::First) {
      state.PauseTiming();
      ClearOnboardingRows(tenant->File());
      state.ResumeTiming();
    }
    bare->Run(entries, kOperator);
  }
  SetCounters(state, count);
}

#define TVX_RUN_SIZES Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_WholeRun, first, Mode::First)->TVX_RUN_SIZES;
BENCHMARK_CAPTURE(BM_WholeRun, repeated, Mode::Repeated)->TVX_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunDatabase, first, Mode::First)->TVX_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunDatabase, repeated, Mode::Repeated)->TVX_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqlite, first, Mode::First)->TVX_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqlite, repeated, Mode::Repeated)->TVX_RUN_SIZES;

}  // namespace
}  // namespace tvx::bench
