// The onboarding run over the Oracle driver and the fake client (tests/db/oci) with a delay on
// every round trip to the server (1, 10 and 30 ms), for 100 entries, each a company of its own with
// one vendor:
//   insert  an empty tenant: every row is looked up and inserted;
//   edit    a second run over the same rows: every row is found, read again and left as it is;
//   post    a second run with a changed e-mail address and ZIP password: the e-mail company and
//           the vendor rows are posted (locked without waiting, compared, updated, committed).
// The fake keeps the four tables in memory, so the run finds what it wrote. Each benchmark logs
// on afresh (without delay; the logon is not timed) and times DoOnboaring, which includes the
// final commit. Counters: the run's round trips ("trips") and those of one entry ("per_entry",
// from one entry's first log line to the next one's, the same for every entry from the second
// on), by kind as well.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTenant.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "platform/DynamicLibrary.h"
#include "tests/db/oci/FakeOracleRun.h"
#include "tests/db/oci/FakeTenantTables.h"

namespace zarno::bench {
namespace {

enum class Path { Insert, Edit, Post };

constexpr int kEntries = 100;

// The fake client's script functions, in the library the driver loads.
class FakeScript {
 public:
  FakeScript() : library_(platform::DynamicLibrary::Open(ZARNO_BENCH_FAKE_CLIENT)) {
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
    db::testing::ScriptLoginQueries(
        [&](const char* fragment, const char* columns) { addQuery(fragment, columns); },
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

// Entries of one vendor each, every one with a company of its own; `changed` gives other
// values to the columns a second run then posts.
std::vector<BenchEntry> Entries(bool changed) {
  std::vector<BenchEntry> entries = MakeEntries(kEntries);
  for (BenchEntry& e : entries) {
    e.CompanyID = std::string("C").append(e.VendorID.substr(1));
    e.CompanyMessageQueue = "MQ-" + e.CompanyID;
    e.CompanyEMailAddress =
        "onboarding-" + e.CompanyID + (changed ? "@example.net" : "@example.org");
    if (changed) e.ZIPPassword += "-new";
  }
  return entries;
}

void BM_SlowLinkRun(benchmark::State& state, Path path) {
  const int delayMicroseconds = static_cast<int>(state.range(0)) * 1000;
  FakeScript& fake = Fake();
  const db::testing::FakeRoundTripControl control{fake.roundTrips, fake.setDelay};
  db::testing::FakeRunResult result;
  for (auto _ : state) {
    fake.EmptyTenant();
    try {
      if (path != Path::Insert) {
        db::testing::RunOverFakeClient(ZARNO_BENCH_FAKE_CLIENT, control, MakeList(Entries(false)),
                                       kInternalPassword, kOperatorPassword);
      }
      result = db::testing::RunOverFakeClient(
          ZARNO_BENCH_FAKE_CLIENT, control, MakeList(Entries(path == Path::Post)),
          kInternalPassword, kOperatorPassword, delayMicroseconds);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    state.SetIterationTime(result.seconds);
  }
  state.counters["trips"] = result.run.at("all");
  for (const auto& [kind, count] : result.PerEntry()) {
    if (kind == "all") {
      state.counters["per_entry"] = count;
    } else if (count > 0) {
      state.counters[kind] = count;
    }
  }
}

#define ZARNO_SLOW_LINK_DELAYS \
  Arg(1)->Arg(10)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_SlowLinkRun, insert, Path::Insert)->ZARNO_SLOW_LINK_DELAYS;
BENCHMARK_CAPTURE(BM_SlowLinkRun, edit, Path::Edit)->ZARNO_SLOW_LINK_DELAYS;
BENCHMARK_CAPTURE(BM_SlowLinkRun, post, Path::Post)->ZARNO_SLOW_LINK_DELAYS;

}  // namespace
}  // namespace zarno::bench

BENCHMARK_MAIN();
