// Reading GetOnboardingInfo responses of 1 000, 10 000 and 100 000 entries into a
// TOnboardingList (Read), against pugixml parsing the same bytes alone with the same parse
// options (Pugixml: load_buffer, which copies the bytes, parses and frees its tree), against a
// hand-written loop over pugixml's tree that fills the same records (HandWritten: the floor
// under any reader that builds them from that tree), and the reader's compact tree built alone
// (CompactTree: the parsing part of Read). Read times what the reading costs: the message
// parses the body it was handed (by move, as the channel hands it over), reads the two
// out-parameters and frees its tree; making the body and freeing the list, the list owner's
// business, are not timed. ReadAll times them too.
// Once per case, outside the timing, the heap is counted while one response is read: peak_ratio
// is the peak of live heap bytes over the response size, the body the message keeps included.
// Every case runs with realistic values (10 to 30 characters) and with short ones. The summary
// gives the time ratios per size, the cost per entry (flat when reading grows linearly) and the
// peak, against the targets.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/CompactXmlTree.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace heap {

// Live heap bytes while counting is on (malloc's usable sizes), and their peak.
bool counting = false;
long long live = 0;
long long peak = 0;

void* Allocate(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory != nullptr && counting) {
    live += static_cast<long long>(malloc_usable_size(memory));
    if (live > peak) peak = live;
  }
  return memory;
}

void Free(void* memory) noexcept {
  if (memory == nullptr) return;
  if (counting) live -= static_cast<long long>(malloc_usable_size(memory));
  std::free(memory);
}

// Peak bytes above the level at construction, while the object lives.
class PeakMeter {
 public:
  PeakMeter() {
    live = 0;
    peak = 0;
    counting = true;
  }
  ~PeakMeter() { counting = false; }
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;
  long long Peak() const { return peak; }
};

}  // namespace heap

void* operator new(std::size_t size) {
  if (void* memory = heap::Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* memory) noexcept {
  heap::Free(memory);
}
void operator delete[](void* memory) noexcept {
  heap::Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  heap::Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  heap::Free(memory);
}

namespace {

using namespace zarno::datahub;
using namespace zarno::datahub::soap;

constexpr int kSizes[] = {1000, 10000, 100000};
constexpr double kMaxTimeRatio = 1.7;
constexpr double kMaxPeakRatio = 4.0;
// Cost per entry at the largest size over the smallest: above this, reading does not grow
// linearly.
constexpr double kMaxPerEntryGrowth = 1.25;

// Field values as a service sends them: 10 to 30 characters, some with a character to escape
// (realistic, the targets' case). Short values stay within 15 characters, the longest text a
// std::string holds without an allocation of its own: they show what the allocations per field
// cost.
std::string Entry(int i, bool shortValues) {
  const std::string n = std::to_string(100000 + i);
  const std::string fields[][3] = {
      {"CompanyID", "COMP-" + n + "-DE", "C" + n},
      {"VendorID", "VEND-" + n, "V" + n},
      {"VendorName", "Lieferant " + n + " GmbH &amp; Co. KG", "L " + n + " &amp; Co"},
      {"CompanyMessageQueue", "tvx.company." + n + ".in", "tvx.c." + n},
      {"CompanyEMailAddress", "einkauf." + n + "@muster.example", n + "@m.de"},
      {"ContractorMessageQueue", "tvx.vendor." + n + ".out", "tvx.v." + n},
      {"MessageQueueUserID", "mq-user-" + n, "mq-" + n},
      {"MessageQueuePassword", "pW7#x" + n + "Qz!9kLm2", "pW7#" + n + "Qz"},
      {"ZIPPassword", "zip-" + n + "-aX9_kQ", "zip-" + n},
      {"EMailPin", "PIN" + n + "77", "P" + n},
      {"OnboardKey", "OK-" + n + "-7F3A-91", "OK-" + n},
      {"OnboardPIN", "OP" + n + "4711", "OP" + n},
  };
  std::string xml = "<v1:TOnboardInfo>";
  for (const auto& [name, value, shortValue] : fields) {
    xml.append("<v1:").append(name).append(">").append(shortValues ? shortValue : value);
    xml.append("</v1:").append(name).append(">");
  }
  return xml.append("</v1:TOnboardInfo>");
}

// A response as the service writes it: no whitespace between elements.
std::string Response(int entries, bool shortValues) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:HNS=\"http://tempuri.org/\"><SOAP-ENV:Header><ROClientIDHeader "
      "SOAP-ENV:mustUnderstand=\"0\" xmlns=\"http://tempuri.org/\">"
      "<ID>{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}</ID></ROClientIDHeader></SOAP-ENV:Header>"
      "<SOAP-ENV:Body xmlns:ro=\"http://tempuri.org/\">"
      "<v1:TVXDataHUB___GetOnboardingInfoResponse xmlns:v1=\"http://tempuri.org/\">"
      "<v1:OnboardingInfo>";
  for (int i = 0; i < entries; ++i) xml.append(Entry(i, shortValues));
  xml.append(
      "</v1:OnboardingInfo><v1:ReturnCode><v1:ReturnCode>0</v1:ReturnCode>"
      "<v1:ReturnText>OK</v1:ReturnText></v1:ReturnCode>"
      "</v1:TVXDataHUB___GetOnboardingInfoResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  return xml;
}

// The response for the benchmark's arguments (entries, short values), made once.
const std::string& ResponseOf(const benchmark::State& state) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::string> responses;
  std::string& response = responses[{state.range(0), state.range(1)}];
  if (response.empty()) response = Response(static_cast<int>(state.range(0)), state.range(1) != 0);
  return response;
}

struct ReadResult {
  std::unique_ptr<TROArray> list;
  std::unique_ptr<TROComplexType> returnCode;
};

// Reads the two out-parameters of GetOnboardingInfo; the body is handed over by value, as from
// the channel.
ReadResult Read(TROSOAPMessage& message, std::string body) {
  ReadResult result;
  message.ParseResponse(std::move(body));
  message.ReadArray("OnboardingInfo", TOnboardingList::StaticTypeInfo(), result.list, -1);
  result.returnCode = message.ReadStruct("ReturnCode", TReturnCode::StaticTypeInfo(), -1);
  return result;
}

void Fail(const char* what) {
  std::fprintf(stderr, "benchmark check failed: %s\n", what);
  std::exit(2);
}

void SetResponseCounters(benchmark::State& state, const std::string& response, long long peak) {
  const int entries = static_cast<int>(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(response.size()));
  state.counters["ns_per_entry"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * entries * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["response_MB"] = static_cast<double>(response.size()) / 1e6;
  state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(response.size());
}

// Read: the reading as a call pays it. The body is the channel's, handed over by move, and the
// list is its owner's to free later, so neither the copy that makes the body nor freeing the
// result is timed. ReadAll times them too (`whole` true).
template <bool whole>
void BM_ReadOnboardingInfo(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string& response = ResponseOf(state);
  SoapMessageOptions options;
  TROTypeRegistry registry;
  RegisterTVXDataHUB_Intf(registry);
  options.registry = &registry;
  TROSOAPMessage message(options);
  message.SetAutoGeneratedNamespaces(DefaultNamespace);

  long long peak = 0;
  {
    const heap::PeakMeter meter;
    ReadResult result = Read(message, response);
    if (!result.list || result.list->Count() != entries || !result.returnCode) Fail("read");
    message.FreeStream();
    result = {};
    peak = meter.Peak();
  }
  for (auto _ : state) {
    if (!whole) state.PauseTiming();
    std::string body = response;
    if (!whole) state.ResumeTiming();
    ReadResult result = Read(message, std::move(body));
    message.FreeStream();
    benchmark::DoNotOptimize(result.list.get());
    if (!whole) state.PauseTiming();
    result = {};
    if (!whole) state.ResumeTiming();
  }
  SetResponseCounters(state, response, peak);
  UnregisterTVXDataHUB_Intf(registry);
}

// pugixml as a caller uses it out of the box: load_buffer with its default options.
template <bool kReaderOptions>
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& response = ResponseOf(state);
  const unsigned options = kReaderOptions ? SoapResponseParseOptions() : pugi::parse_default;
  long long peak = 0;
  {
    const heap::PeakMeter meter;
    pugi::xml_document document;
    if (!document.load_buffer(response.data(), response.size(), options)) Fail("parse");
    document.reset();
    peak = meter.Peak();
  }
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(response.data(), response.size(), options));
  }
  SetResponseCounters(state, response, peak);
}

// The floor under any reader that builds the records from pugixml's tree: the same in-place
// parse, then a hand-written loop that fills each TOnboardInfo from its children in document
// order, with no lookup by name, no attribute rules and no field-read guard. Timed like Read.
void BM_HandWrittenWalk(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string& response = ResponseOf(state);
  const unsigned options = SoapResponseParseOptions();
  using Setter = void (TOnboardInfo::*)(std::string);
  static constexpr Setter kSetters[] = {
      &TOnboardInfo::SetCompanyID,           &TOnboardInfo::SetVendorID,
      &TOnboardInfo::SetVendorName,          &TOnboardInfo::SetCompanyMessageQueue,
      &TOnboardInfo::SetCompanyEMailAddress, &TOnboardInfo::SetContractorMessageQueue,
      &TOnboardInfo::SetMessageQueueUserID,  &TOnboardInfo::SetMessageQueuePassword,
      &TOnboardInfo::SetZIPPassword,         &TOnboardInfo::SetEMailPin,
      &TOnboardInfo::SetOnboardKey,          &TOnboardInfo::SetOnboardPIN,
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::string body = response;
    auto list = std::make_unique<TOnboardingList>();
    state.ResumeTiming();
    {
      pugi::xml_document document;
      document.load_buffer_inplace(body.data(), body.size(), options);
      const pugi::xml_node items = document.document_element()
                                       .child("SOAP-ENV:Body")
                                       .first_child()
                                       .child("v1:OnboardingInfo");
      list->IntResize(entries, false);
      int index = 0;
      for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
        auto entry = std::make_unique<TOnboardInfo>();
        std::size_t field = 0;
        for (pugi::xml_node child = item.first_child(); child && field < std::size(kSetters);
             child = child.next_sibling()) {
          ((*entry).*kSetters[field++])(child.value());
        }
        list->SetItems(index++, std::move(entry));
      }
      benchmark::DoNotOptimize(list.get());
    }
    state.PauseTiming();
    list.reset();
    body = std::string();
    state.ResumeTiming();
  }
  SetResponseCounters(state, response, 0);
}

// The reader's own tree alone, built over the same bytes: the part of Read that parses. The
// tree decodes entities in the body, so each build gets a fresh copy, made outside the timing.
void BM_CompactTreeBuild(benchmark::State& state) {
  const std::string& response = ResponseOf(state);
  for (auto _ : state) {
    state.PauseTiming();
    std::string body = response;
    state.ResumeTiming();
    soap::CompactXmlTree tree;
    if (!tree.Build(body)) Fail("compact tree");
    benchmark::DoNotOptimize(tree.Root());
  }
  SetResponseCounters(state, response, 0);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "short"});
  for (const int shortValues : {0, 1}) {
    for (const int entries : kSizes) b->Args({entries, shortValues});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->ComputeStatistics("min", [](const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
  });
}

BENCHMARK(BM_ReadOnboardingInfo<false>)->Name("Read")->Apply(Sizes);
BENCHMARK(BM_ReadOnboardingInfo<true>)->Name("ReadAll")->Apply(Sizes);
BENCHMARK(BM_PugixmlParse<true>)->Name("Pugixml")->Apply(Sizes);
BENCHMARK(BM_PugixmlParse<false>)->Name("PugixmlDefault")->Apply(Sizes);
BENCHMARK(BM_HandWrittenWalk)->Name("HandWritten")->Apply(Sizes);
BENCHMARK(BM_CompactTreeBuild)->Name("CompactTree")->Apply(Sizes);

// Prints the console figures, then per size the reader against pugixml and the targets. With
// repetitions the fastest run of each counts (single runs, or the "min" aggregate): on a shared
// machine other load only adds time.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool use = run.run_type == Run::RT_Iteration ||
                       (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min");
      if (!use || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/real_time"));
      Figures& figures = figures_[name];
      const double nsPerEntry = run.counters.at("ns_per_entry").value;
      if (figures.nsPerEntry == 0 || nsPerEntry < figures.nsPerEntry) {
        figures.nsPerEntry = nsPerEntry;
      }
      figures.peakRatio = run.counters.at("peak_ratio").value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    bool measured = false;
    const bool met = Table(false, "values of 10 to 30 characters (the targets' case)", measured);
    bool shortMeasured = false;
    Table(true, "values of at most 15 characters (no allocation per field)", shortMeasured);
    std::printf(
        "Targets (values of 10 to 30 characters): read at most %.1f times pugixml's time, cost "
        "per entry flat (growth at most %.2f), peak at most %.0f times the response: %s\n",
        kMaxTimeRatio, kMaxPerEntryGrowth, kMaxPeakRatio,
        !measured ? "not measured" : (met ? "met" : "MISSED"));
  }

 private:
  // One table per kind of values; returns whether reading met the targets.
  bool Table(bool shortValues, const char* title, bool& measured) const {
    bool met = true;
    int compared = 0;
    double firstPerEntry = 0;
    double lastPerEntry = 0;
    double firstOwn = 0;
    double lastOwn = 0;
    for (const int entries : kSizes) {
      const std::string suffix =
          "/entries:" + std::to_string(entries) + "/short:" + (shortValues ? "1" : "0");
      const Figures* read = Find("Read" + suffix);
      const Figures* bare = Find("Pugixml" + suffix);
      if (read == nullptr || bare == nullptr) continue;
      if (compared == 0) {
        std::printf(
            "\n%s\n"
            "                 ns per entry                           time over pugixml       peak "
            "/ "
            "response    read over\n"
            "entries     read  pugixml  hand-written  tree     read  read+copy+free  hand      "
            "read  "
            "pugixml   pugixml default\n",
            title);
      }
      const Figures* all = Find("ReadAll" + suffix);
      const Figures* hand = Find("HandWritten" + suffix);
      const Figures* tree = Find("CompactTree" + suffix);
      const Figures* plain = Find("PugixmlDefault" + suffix);
      const auto over = [&](const Figures* side) {
        return side == nullptr ? 0.0 : side->nsPerEntry / bare->nsPerEntry;
      };
      const double ratio = over(read);
      // What reading adds to pugixml's own parse, per entry.
      const double own = read->nsPerEntry - bare->nsPerEntry;
      if (compared++ == 0) {
        firstPerEntry = read->nsPerEntry;
        firstOwn = own;
      }
      lastPerEntry = read->nsPerEntry;
      lastOwn = own;
      met = met && ratio <= kMaxTimeRatio && read->peakRatio <= kMaxPeakRatio;
      std::printf(
          "%7d  %7.0f  %7.0f  %12.0f  %4.0f  %7.2f  %14.2f  %4.2f  %7.2fx  %6.2fx  %8.2f\n",
          entries, read->nsPerEntry, bare->nsPerEntry, hand == nullptr ? 0.0 : hand->nsPerEntry,
          tree == nullptr ? 0.0 : tree->nsPerEntry, ratio, over(all), over(hand), read->peakRatio,
          bare->peakRatio, plain == nullptr ? 0.0 : read->nsPerEntry / plain->nsPerEntry);
    }
    if (compared == 0) return false;
    measured = true;
    const double growth = compared > 1 ? lastPerEntry / firstPerEntry : 1;
    std::printf(
        "cost per entry, largest over smallest size: read %.2f, read beyond pugixml's parse "
        "%.2f\n",
        growth, compared > 1 ? lastOwn / firstOwn : 1);
    return met && growth <= kMaxPerEntryGrowth;
  }

  struct Figures {
    double nsPerEntry = 0;
    double peakRatio = 0;
  };
  const Figures* Find(const std::string& name) const {
    const auto found = figures_.find(name);
    return found == figures_.end() ? nullptr : &found->second;
  }
  std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  // pugixml allocates through its own hooks; these count its heap like operator new's.
  pugi::set_memory_management_functions(&heap::Allocate, &heap::Free);
  // Every side gets its memory from a heap that is kept between iterations: large blocks are not
  // mapped afresh and handed back each time, whose page faults would otherwise dominate the
  // spread of the figures on a shared machine.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
