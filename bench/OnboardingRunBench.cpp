// The onboarding run for 1, 100, 10 000 and 100 000 entries against an embedded tenant
// database, first run (empty tables) and repeated run (every row found, nothing changed):
//   BM_WholeRun       DoOnboaring through the connector and the libcurl channel to datahub-sim
//                     over HTTPS on 127.0.0.1, the simulator's answer included (to 10 000);
//   BM_RunDatabase    the run's database work through the access layer and the embedded
//                     driver, its log lines only counted;
//   BM_BareSqlite     the same statements, binds, commits and journal settings on the bare
//                     SQLite API;
//   BM_RunToPipe      BM_RunDatabase with the log as `zarno-onboard run` writes it when stdout
//                     is a pipe: the command's own buffered run log (handed over at most every
//                     100 ms and before the commit), through a stream set up as std::cout is,
//                     into a pipe a reader thread drains;
//   BM_BareSqliteToPipe  BM_BareSqlite writing the same lines through the same log and pipe;
//   BM_RunAgainstBare BM_RunToPipe and BM_BareSqliteToPipe in turn, reporting their ratio.
// The run's database work is its time from the moment the service's answer is in hand (an
// answer prepared before the timer starts, handed over by a stand-in service) to the end of its
// commit: looking up, inserting, reading again and comparing every row, the log lines of each
// entry and the commit; not the service call nor freeing the answer after the commit. The bare
// baseline is timed from its first statement to the end of its commit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/BareSqliteRun.h"
#include "bench/BenchTenant.h"
#include "bench/DrainedPipe.h"
#include "cli/RunLog.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/DriverDirectory.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "onboarding/DataHubOnboardingService.h"
#include "onboarding/OnboardingBackend.h"
#include "tests/support/SimTestSupport.h"

namespace zarno::bench {
namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { First, Repeated };
enum class LogTarget { Counted, Pipe };

constexpr char kKey[] = "BENCH-KEY";

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Counts the lines and bytes of the log and hands them on to `target`, if any.
class LogTap : public onboarding::LineSink {
 public:
  explicit LogTap(onboarding::LineSink* target) : target_(target) {}
  void DisplayMessage(std::string_view line) override {
    ++lines;
    bytes += line.size() + 1;
    if (target_ != nullptr) target_->DisplayMessage(line);
  }
  void ClearLogs() override {
    if (target_ != nullptr) target_->ClearLogs();
  }
  void Idle() override {
    if (target_ != nullptr) target_->Idle();
  }
  void Flush() override {
    if (target_ != nullptr) target_->Flush();
  }
  long lines = 0;
  long bytes = 0;

 private:
  onboarding::LineSink* target_;
};

// The log of one measured run: counted only, or the command line's run log into a drained pipe.
class RunLogFor {
 public:
  explicit RunLogFor(LogTarget target) {
    if (target == LogTarget::Pipe) {
      static DrainedPipe pipe;  // one reader for the whole process
      runLog_.emplace(pipe.Stream(), /*eachLine=*/false);
      tap_ = LogTap(&*runLog_);
    }
  }
  LogTap& Sink() { return tap_; }

 private:
  std::optional<cli::RunLog> runLog_;
  LogTap tap_{nullptr};
};

// A connection that notes when its last commit ended; everything else goes to the embedded
// driver's connection unchanged.
class CommitTimingConnection : public db::DriverConnection {
 public:
  CommitTimingConnection(std::unique_ptr<db::DriverConnection> inner, Clock::time_point& ended)
      : inner_(std::move(inner)), ended_(ended) {}
  std::unique_ptr<db::DriverCursor> Prepare(const std::string& sql) override {
    return inner_->Prepare(sql);
  }
  std::unique_ptr<db::DriverCursor> PrepareRowLock(
      const std::string& table, const std::vector<std::string>& columns) override {
    return inner_->PrepareRowLock(table, columns);
  }
  void Commit() override {
    inner_->Commit();
    ended_ = Clock::now();
  }
  void Rollback() override { inner_->Rollback(); }
  void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
  void RollbackToSavepoint(const std::string& name) override { inner_->RollbackToSavepoint(name); }
  void LogOff() override { inner_->LogOff(); }
  void SetCommitMode(db::CommitMode mode) override { inner_->SetCommitMode(mode); }
  db::TransactionState Transaction() override { return inner_->Transaction(); }

 private:
  std::unique_ptr<db::DriverConnection> inner_;
  Clock::time_point& ended_;
};

class CommitTimingDriver : public db::Driver {
 public:
  std::unique_ptr<db::DriverConnection> LogOn(const std::string& username,
                                              const std::string& password,
                                              const std::string& database) override {
    return std::make_unique<CommitTimingConnection>(embedded_.LogOn(username, password, database),
                                                    lastCommitEnded);
  }
  Clock::time_point lastCommitEnded;

 private:
  db::sqlite::EmbeddedDriver embedded_;
};

// Hands the run the list prepared for it, as a service would after reading its answer, and
// notes when it did.
class PreparedAnswer : public onboarding::OnboardingService {
 public:
  PreparedAnswer(std::unique_ptr<datahub::TOnboardingList>& next, Clock::time_point& answered)
      : next_(next), answered_(answered) {}
  void GetOnboardingInfo(const std::string&, const std::string&,
                         std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<datahub::TReturnCode>& ReturnCode) override {
    OnboardingInfo = std::move(next_);
    ReturnCode = std::make_unique<datahub::TReturnCode>();
    answered_ = Clock::now();
  }

 private:
  std::unique_ptr<datahub::TOnboardingList>& next_;
  Clock::time_point& answered_;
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
  // The seconds the measure of the harness took; throws when the run failed.
  virtual double Run(onboarding::LineSink& log) {
    const Clock::time_point start = Clock::now();
    RunOnce(log);
    return Seconds(start, Clock::now());
  }
  const std::string& File() const { return tenant_.File(); }
  int Entries() const { return static_cast<int>(entries_.size()); }

 protected:
  void RunOnce(onboarding::LineSink& log) {
    if (!backend_->DoOnboaring(values_, log)) throw std::runtime_error("the run failed");
  }
  Clock::time_point LastCommitEnded() const { return driver_.lastCommitEnded; }

  std::vector<BenchEntry> entries_;
  BenchTenant tenant_;
  config::Settings settings_ = [] {
    config::Settings s;
    s.InternalLogonPassword = kInternalPassword;
    s.ServiceAPIKey = kApiKey;
    return s;
  }();

 private:
  CommitTimingDriver driver_;
  db::SingleDriverDirectory drivers_;  // the alias is the tenant file
  onboarding::RunValues values_{{tenant_.File(), "0001", "sysdba", kOperatorPassword}, kKey, kPin};
  std::unique_ptr<onboarding::OnboardingBackend> backend_;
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

// The run over an answer prepared in memory, timed from the answer to the end of the commit.
class InMemoryAnswerHarness : public RunHarness {
 public:
  explicit InMemoryAnswerHarness(int entries) : RunHarness(entries) {
    LogOn([this](onboarding::LineSink&) {
      return std::make_unique<PreparedAnswer>(next_, answered_);
    });
  }
  void PrepareRun() override { next_ = MakeList(entries_); }
  double Run(onboarding::LineSink& log) override {
    RunOnce(log);
    return Seconds(answered_, LastCommitEnded());
  }

 private:
  std::unique_ptr<datahub::TOnboardingList> next_;
  Clock::time_point answered_;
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

void SetCounters(benchmark::State& state, int entries, const LogTap& log) {
  state.counters["entries"] = entries;
  state.counters["per_entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["log_bytes"] = static_cast<double>(log.bytes);
}

template <typename Harness>
void MeasureRun(benchmark::State& state, Mode mode, LogTarget target) {
  Harness& harness = Shared<Harness>(static_cast<int>(state.range(0)));
  if (mode == Mode::Repeated) {
    ClearOnboardingRows(harness.File());
    harness.PrepareRun();
    RunLogFor log(target);
    harness.Run(log.Sink());
  }
  LogTap lastLog(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    if (mode == Mode::First) ClearOnboardingRows(harness.File());
    harness.PrepareRun();
    RunLogFor log(target);
    state.ResumeTiming();
    try {
      state.SetIterationTime(harness.Run(log.Sink()));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    lastLog = log.Sink();
  }
  SetCounters(state, harness.Entries(), lastLog);
}

void BM_WholeRun(benchmark::State& state, Mode mode) {
  MeasureRun<SimulatorHarness>(state, mode, LogTarget::Counted);
}
void BM_RunDatabase(benchmark::State& state, Mode mode) {
  MeasureRun<InMemoryAnswerHarness>(state, mode, LogTarget::Counted);
}
void BM_RunToPipe(benchmark::State& state, Mode mode) {
  MeasureRun<InMemoryAnswerHarness>(state, mode, LogTarget::Pipe);
}

// The bare baseline over its own tenant database, one per size for the whole process.
class BareHarness {
 public:
  explicit BareHarness(int entries)
      : entries_(MakeEntries(entries)), bare_(std::make_unique<BareSqliteRun>(tenant_.File())) {}
  double Run(onboarding::LineSink& log) {
    const Clock::time_point start = Clock::now();
    bare_->Run(entries_, kOperator, log);
    return Seconds(start, Clock::now());
  }
  const std::string& File() const { return tenant_.File(); }
  int Entries() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<BenchEntry> entries_;
  BenchTenant tenant_;
  std::unique_ptr<BareSqliteRun> bare_;
};

void MeasureBare(benchmark::State& state, Mode mode, LogTarget target) {
  BareHarness& bare = Shared<BareHarness>(static_cast<int>(state.range(0)));
  if (mode == Mode::Repeated) {
    ClearOnboardingRows(bare.File());
    RunLogFor log(target);
    bare.Run(log.Sink());
  }
  LogTap lastLog(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    if (mode == Mode::First) ClearOnboardingRows(bare.File());
    RunLogFor log(target);
    state.ResumeTiming();
    state.SetIterationTime(bare.Run(log.Sink()));
    lastLog = log.Sink();
  }
  SetCounters(state, bare.Entries(), lastLog);
}

// The run and the bare baseline in turn, both with the log to a pipe, in alternating order:
// on a shared machine the two measures of a pair see the same load, so their ratio ("ratio",
// the sum of the run's times over the sum of the baseline's) varies less than the ratio of
// two benchmarks measured apart. The time reported is the run's.
void BM_RunAgainstBare(benchmark::State& state, Mode mode) {
  const int entries = static_cast<int>(state.range(0));
  InMemoryAnswerHarness& run = Shared<InMemoryAnswerHarness>(entries);
  BareHarness& bare = Shared<BareHarness>(entries);
  if (mode == Mode::Repeated) {
    for (const std::string& file : {run.File(), bare.File()}) ClearOnboardingRows(file);
    run.PrepareRun();
    RunLogFor runLog(LogTarget::Pipe);
    run.Run(runLog.Sink());
    RunLogFor bareLog(LogTarget::Pipe);
    bare.Run(bareLog.Sink());
  }
  double runSeconds = 0;
  double bareSeconds = 0;
  bool runFirst = true;
  for (auto _ : state) {
    if (mode == Mode::First) {
      for (const std::string& file : {run.File(), bare.File()}) ClearOnboardingRows(file);
    }
    run.PrepareRun();
    double pair[2] = {0, 0};  // run, bare
    try {
      for (int turn = 0; turn < 2; ++turn) {
        RunLogFor log(LogTarget::Pipe);
        if ((turn == 0) == runFirst) {
          pair[0] = run.Run(log.Sink());
        } else {
          pair[1] = bare.Run(log.Sink());
        }
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    runFirst = !runFirst;
    runSeconds += pair[0];
    bareSeconds += pair[1];
    state.SetIterationTime(pair[0]);
  }
  state.counters["entries"] = entries;
  state.counters["bare_ms"] =
      benchmark::Counter(bareSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = bareSeconds > 0 ? runSeconds / bareSeconds : 0;
}

void BM_BareSqlite(benchmark::State& state, Mode mode) {
  MeasureBare(state, mode, LogTarget::Counted);
}
void BM_BareSqliteToPipe(benchmark::State& state, Mode mode) {
  MeasureBare(state, mode, LogTarget::Pipe);
}

#define ZARNO_WHOLE_RUN_SIZES Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)
#define ZARNO_RUN_SIZES \
  Arg(1)->Arg(100)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_WholeRun, first, Mode::First)->ZARNO_WHOLE_RUN_SIZES;
BENCHMARK_CAPTURE(BM_WholeRun, repeated, Mode::Repeated)->ZARNO_WHOLE_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunDatabase, first, Mode::First)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunDatabase, repeated, Mode::Repeated)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqlite, first, Mode::First)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqlite, repeated, Mode::Repeated)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunToPipe, first, Mode::First)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunToPipe, repeated, Mode::Repeated)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqliteToPipe, first, Mode::First)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_BareSqliteToPipe, repeated, Mode::Repeated)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunAgainstBare, first, Mode::First)->ZARNO_RUN_SIZES;
BENCHMARK_CAPTURE(BM_RunAgainstBare, repeated, Mode::Repeated)->ZARNO_RUN_SIZES;

}  // namespace
}  // namespace zarno::bench
