// A run through the window next to the batch front end, on two shapes of about
// a million records: 396 top-level sites of some 2,000 records each, and 3,380
// top-level racks of some 300. The window sets its status line on every
// top-level node, and its event pass and the paint come at most every 10 ms:
// it may add at most 10% to the run's time on either.
//
//   build/default/bench/ui/window_bench
//
// Each repetition runs both programs once, one after the other, as child
// processes; the aggregates give the median of the repetitions. The window
// runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb
// under an X server). The repetition's time is the window's; the counters give
// both times and the window's overhead in percent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_run.h"

namespace {

constexpr int kSites = 396;
constexpr int kRacks = 3380;

void BM_WindowRunNextToBatchRun(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bool racks = state.range(0) == kRacks;
  const std::string project =
      racks ? crg::bench::GeneratedRacks(kRacks) : crg::bench::GeneratedProject(kSites);
  const std::string report =
      (std::filesystem::temp_directory_path() / "crg-bench-window-report.csv").string();
  crg::bench::ChildRun batch;
  crg::bench::ChildRun window;
  for (auto _ : state) {
    const auto b = crg::bench::RunReportProgram(CRG_CLI_PATH, project, report);
    const auto w = crg::bench::RunReportProgram(CRG_WINDOW_RUN_PATH, project, report);
    batch.wall += b.wall;
    batch.cpu += b.cpu;
    window.wall += w.wall;
    window.cpu += w.cpu;
    state.SetIterationTime(w.wall);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["top_level_nodes"] = static_cast<double>(state.range(0));
  state.counters["records"] = racks ? double{kRacks} * crg::bench::kRecordsPerRack
                                    : double{kSites} * crg::bench::kRecordsPerSite;
  state.counters["batch_s"] = batch.wall / runs;
  state.counters["window_s"] = window.wall / runs;
  state.counters["overhead_pct"] = 100.0 * (window.wall - batch.wall) / batch.wall;
  // CPU time is steadier than wall time on a busy machine.
  state.counters["batch_cpu_s"] = batch.cpu / runs;
  state.counters["window_cpu_s"] = window.cpu / runs;
  state.counters["cpu_overhead_pct"] = 100.0 * (window.cpu - batch.cpu) / batch.cpu;
}

BENCHMARK(BM_WindowRunNextToBatchRun)
    ->ArgName("top_level")
    ->Arg(kSites)
    ->Arg(kRacks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
