// A run through the window next to the batch front end, on the same project of
// about 200 thousand nodes: the window's event pass after every node and its
// status line may add at most 25% to the run's time.
//
//   build/default/bench/ui/window_bench
//
// Each iteration runs both programs once, alternating, as child processes;
// the window runs on Qt's offscreen platform. The iteration's time is the
// window's; the counters give both times and the window's overhead in percent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_run.h"

namespace {

// 396 sites, about 200 thousand nodes, as bench/make_project.py builds them.
constexpr int kSites = 396;
constexpr double kNodes = kSites * static_cast<double>(crg::bench::kNodesPerSite);

void BM_WindowRunNextToBatchRun(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string project = crg::bench::GeneratedProject(kSites);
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
  state.counters["nodes"] = kNodes;
  state.counters["batch_s"] = batch.wall / runs;
  state.counters["window_s"] = window.wall / runs;
  state.counters["overhead_pct"] = 100.0 * (window.wall - batch.wall) / batch.wall;
  // CPU time is steadier than wall time on a busy machine.
  state.counters["batch_cpu_s"] = batch.cpu / runs;
  state.counters["window_cpu_s"] = window.cpu / runs;
  state.counters["cpu_overhead_pct"] = 100.0 * (window.cpu - batch.cpu) / batch.cpu;
}

BENCHMARK(BM_WindowRunNextToBatchRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
