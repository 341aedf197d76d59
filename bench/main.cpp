// Runs the benchmarks, then prints the ratios the onboarding run is held to.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console output (coloured on a terminal), plus each benchmark's real time per iteration:
// the median of the repetitions when there are several.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto ratio = run.counters.find("ratio");
      if (run.run_type == Run::RT_Iteration) {
        samples_[run.run_name.str()].push_back(seconds);
        if (ratio != run.counters.end()) ratioSamples_[run.run_name.str()].push_back(ratio->second);
      } else if (run.aggregate_name == "median") {
        medians_[run.run_name.str()] = seconds;
        if (ratio != run.counters.end()) ratioMedians_[run.run_name.str()] = ratio->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration by benchmark name.
  std::map<std::string, double> Times() const { return Medians(medians_, samples_); }
  // The "ratio" counter of the benchmarks that report one, by name.
  std::map<std::string, double> Ratios() const { return Medians(ratioMedians_, ratioSamples_); }

 private:
  using Samples = std::map<std::string, std::vector<double>>;
  static std::map<std::string, double> Medians(std::map<std::string, double> medians,
                                               Samples samples) {
    for (auto& [name, values] : samples) {
      if (medians.contains(name)) continue;
      std::sort(values.begin(), values.end());
      medians[name] = values[values.size() / 2];
    }
    return medians;
  }

  Samples samples_;
  std::map<std::string, double> medians_;
  Samples ratioSamples_;
  std::map<std::string, double> ratioMedians_;
};

struct Target {
  const char* what;
  std::string numerator, denominator;  // no denominator: the numerator's own "ratio" counter
  double limit;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::vector<Target> targets;
  for (const char* mode : {"first", "repeated"}) {
    const std::string m = mode;
    targets.push_back({"whole run, 10 000 / 100 entries", "BM_WholeRun/" + m + "/10000",
                       "BM_WholeRun/" + m + "/100", 120.0});
    for (const char* size : {"1", "100", "10000", "100000"}) {
      targets.push_back({"database work, access layer / bare SQLite",
                         "BM_RunDatabase/" + m + "/" + size + "/manual_time",
                         "BM_BareSqlite/" + m + "/" + size + "/manual_time", 2.0});
    }
    for (const char* size : {"1", "100", "10000", "100000"}) {
      targets.push_back({"the same, log to a pipe",
                         "BM_RunToPipe/" + m + "/" + size + "/manual_time",
                         "BM_BareSqliteToPipe/" + m + "/" + size + "/manual_time", 2.0});
    }
    for (const char* size : {"1", "100", "10000", "100000"}) {
      // The run's target is the 100 000-entry run with its log to a pipe.
      targets.push_back({"the same, measured in pairs",
                         "BM_RunAgainstBare/" + m + "/" + size + "/manual_time", "",
                         std::string(size) == "100000" ? 1.25 : 2.0});
    }
  }
  std::printf("\n%-44s %-48s %9s %7s\n", "target", "measured", "ratio", "limit");
  bool allMet = true;
  const std::map<std::string, double> times = reporter.Times();
  const std::map<std::string, double> ratios = reporter.Ratios();
  for (const Target& t : targets) {
    double ratio = 0;
    if (t.denominator.empty()) {  // a benchmark that reports its own ratio
      const auto r = ratios.find(t.numerator);
      if (r == ratios.end()) continue;  // filtered out
      ratio = r->second;
    } else {
      const auto n = times.find(t.numerator);
      const auto d = times.find(t.denominator);
      if (n == times.end() || d == times.end()) continue;
      ratio = n->second / d->second;
    }
    const bool met = ratio <= t.limit;
    allMet = allMet && met;
    std::printf("%-44s %-48s %9.2f %7.2f %s\n", t.what, t.numerator.c_str(), ratio, t.limit,
                met ? "met" : "MISSED");
  }
  return allMet ? 0 : 2;
}
