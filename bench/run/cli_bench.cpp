// The batch front end end to end on a generated project of about a million
// records: wall time and the child's peak memory.
//
//   build/default/bench/run/cli_bench
//
// The projects are made once by bench/make_project.py in the temporary folder;
// BM_BatchRunVsdx runs the same project written as a Visio drawing (each site
// a page that the overview's site shape links to, racks, switches and cards as
// groups of sub-shapes), made once from the .grl; BM_BatchRunDrawio runs it as
// a diagrams.net drawing (each site a compressed page that the overview's site
// shape links to, racks, switches and cards as containers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "child_run.h"
#include "import/grl/grl_reader.h"
#include "support/drawio_writer.h"
#include "support/vsdx_writer.h"

namespace {

std::string GeneratedVsdx(int sites) {
  const std::string grl = crg::bench::GeneratedProject(sites);
  const std::filesystem::path vsdx = std::filesystem::path(grl).replace_extension(".vsdx");
  if (!std::filesystem::exists(vsdx)) {
    crg::testing::WriteProjectAsVsdx(crg::import::LoadProjectFile(grl), vsdx,
                                     {.linkedPageDepth = 1});
  }
  return vsdx.string();
}

std::string GeneratedDrawio(int sites) {
  const std::string grl = crg::bench::GeneratedProject(sites);
  const std::filesystem::path drawing = std::filesystem::path(grl).replace_extension(".drawio");
  if (!std::filesystem::exists(drawing)) {
    crg::testing::WriteProjectAsDrawio(crg::import::LoadProjectFile(grl), drawing,
                                       {.linkedPageDepth = 1, .compressed = true});
  }
  return drawing.string();
}

// Runs the batch front end on `project` once per iteration and reports the
// peak memory of the child.
void MeasureRuns(benchmark::State& state, const std::string& project) {
  const std::string report =
      (std::filesystem::temp_directory_path() / "crg-bench-report.csv").string();
  long peak = 0;
  for (auto _ : state) {
    const crg::bench::ChildRun run = crg::bench::RunReportProgram(CRG_CLI_PATH, project, report);
    peak = std::max(peak, run.peakBytes);
    state.SetIterationTime(run.wall);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void RunBatch(benchmark::State& state, const std::string& project) {
  MeasureRuns(state, project);
  state.counters["records"] = static_cast<double>(state.range(0)) * crg::bench::kRecordsPerSite;
}

// The memory that a project's shape asks of the run: 3,276,700 copies of 100
// nodes with 1000-character vendors (the copies share their texts), and a
// chain nested 32767 levels deep (its indentation, 1.6 GB of spaces in the
// report, is written, never held).
void BM_BatchRunShape(benchmark::State& state, const std::string& shape) {
  MeasureRuns(state, crg::bench::GeneratedShape(shape));
}

void BM_BatchRun(benchmark::State& state) {
  RunBatch(state, crg::bench::GeneratedProject(static_cast<int>(state.range(0))));
}

void BM_BatchRunVsdx(benchmark::State& state) {
  RunBatch(state, GeneratedVsdx(static_cast<int>(state.range(0))));
}

void BM_BatchRunDrawio(benchmark::State& state) {
  RunBatch(state, GeneratedDrawio(static_cast<int>(state.range(0))));
}

// 497 sites make about a million records (1 006 425).
BENCHMARK(BM_BatchRun)
    ->Arg(50)
    ->Arg(497)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_BatchRunShape, copies_with_long_texts, std::string("copies"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_BatchRunShape, nested_32767_deep, std::string("deep"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BatchRunVsdx)
    ->Arg(50)
    ->Arg(497)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_BatchRunDrawio)
    ->Arg(50)
    ->Arg(497)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
