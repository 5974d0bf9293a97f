// Consolidation of generated networks: sites of racks of shelves of cards of
// ports, built from a small catalogue so that most configurations repeat.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include "reference_consolidation.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"

namespace crg {
namespace {

class NetworkGenerator {
 public:
  explicit NetworkGenerator(unsigned seed) : random_(seed) {}

  // A table of about `records` records (the last site is finished).
  ComponentTable Generate(RecordIndex records) {
    ComponentTable table;
    for (int site = 1; table.RecordCount() < records; ++site) {
      const RecordIndex siteIndex = Add(table, "Site " + std::to_string(site), kNoRecord);
      const int racks = Pick(1, 4);
      for (int rack = 1; rack <= racks && table.RecordCount() < records; ++rack) {
        AddRack(table, siteIndex, rack);
      }
    }
    return table;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  RecordIndex Add(ComponentTable& table, std::string name, RecordIndex parent) {
    const RecordIndex index = table.AppendRecord();
    ComponentRecord& record = table[index];
    table.SetTexts(index, {std::move(name), "Maker", "Vendor", "Model"});
    record.Parent = parent;
    if (parent != kNoRecord) table.AddChild(parent, index);
    return index;
  }

  void AddRack(ComponentTable& table, RecordIndex site, int number) {
    const RecordIndex rack = Add(table, "Rack-" + std::to_string(number), site);
    // Most racks are one of two standard builds; some are fitted by hand.
    const int build = Pick(0, 9);
    const int shelves = build < 5 ? 4 : build < 8 ? 2 : Pick(1, 6);
    for (int shelf = 1; shelf <= shelves; ++shelf) {
      const RecordIndex shelfIndex = Add(table, "Shelf-" + std::to_string(shelf), rack);
      const int cards = build < 8 ? 6 : Pick(1, 8);
      for (int card = 1; card <= cards; ++card) {
        // Line cards of 24 or 48 ports, uplinks of 4, now and then a fan tray.
        const int kind = build < 8 ? card % 3 : Pick(0, 3);
        const char* name = kind == 2 ? "Uplink" : kind == 3 ? "Fan Tray" : "Line Card";
        const RecordIndex cardIndex =
            Add(table, std::string(name) + "-" + std::to_string(card), shelfIndex);
        const int ports = kind == 0 ? 24 : kind == 1 ? 48 : kind == 2 ? 4 : 0;
        for (int port = 1; port <= ports; ++port) {
          Add(table, "Port-" + std::to_string(port), cardIndex);
        }
      }
    }
  }

  std::mt19937 random_;
};

void Consolidate(ComponentTable& table) {
  NormalizeNames(table);
  MergeIdenticalConfigurations(table);
  IndentByLevel(table);
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

template <void (*Passes)(ComponentTable&)>
void BM_Consolidate(benchmark::State& state) {
  const auto records = static_cast<RecordIndex>(state.range(0));
  RecordIndex count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ComponentTable table = NetworkGenerator(7).Generate(records);
    count = table.RecordCount();
    state.ResumeTiming();
    Passes(table);
    benchmark::DoNotOptimize(table[1].TotalQuantity);
    state.PauseTiming();
    table = ComponentTable();  // freed outside the timing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["records"] = count;
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(count) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// Normalization, merging and indentation together, as a run calls them.
BENCHMARK(BM_Consolidate<Consolidate>)
    ->Name("Fast")
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The literal passes on the same 20 thousand record table, for comparison.
BENCHMARK(BM_Consolidate<reference::Consolidate>)
    ->Name("Literal")
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace crg

BENCHMARK_MAIN();
