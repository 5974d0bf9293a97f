// The page in Chromium against the batch front end, on the generated projects
// of about a million records (bench/make_project.py, 497 sites: 1 006 425
// records) as .grl and as a diagrams.net drawing of compressed pages: wall
// time of each and their ratio, the batch front end's peak memory and the peak
// memory of the browser tab (its renderer process, which holds the page and
// its worker).
//
//   build/default/web/page_bench
//
// Each iteration runs the batch front end, then the page in a new browser
// (web/tests/page_bench.mjs: the time from choosing the file to the report's
// first lines painted in the page, the program already compiled); the
// iteration's time is the page's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "child_run.h"
#include "import/grl/grl_reader.h"
#include "support/drawio_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSites = 497;

// The project as a drawing of compressed pages, each site a linked page; the
// same file as the end-to-end benchmarks' (bench/run/cli_bench).
std::string Drawing(const std::string& grl) {
  const fs::path drawing = fs::path(grl).replace_extension(".drawio");
  if (!fs::exists(drawing)) {
    crg::testing::WriteProjectAsDrawio(crg::import::LoadProjectFile(grl), drawing,
                                       {.linkedPageDepth = 1, .compressed = true});
  }
  return drawing.string();
}

struct PageRun {
  double seconds = 0;
  double peakBytes = 0;
};

// One run of the page on `project` (web/tests/page_bench.mjs).
PageRun RunPage(const std::string& project) {
  const std::string command = "node " CRG_PAGE_BENCH " " CRG_PAGE_DIR " '" + project + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char line[512] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) throw std::runtime_error(command + " failed");
  PageRun run;
  if (std::sscanf(line, "{\"seconds\":%lf,\"peak_bytes\":%lf", &run.seconds, &run.peakBytes) !=
      2) {
    throw std::runtime_error(command + " printed " + line);
  }
  return run;
}

void BM_PageAgainstBatch(benchmark::State& state, bool drawing) {
  const std::string grl = crg::bench::GeneratedProject(kSites);
  const std::string project = drawing ? Drawing(grl) : grl;
  const std::string report = (fs::temp_directory_path() / "crg-page-bench-report.csv").string();
  double batch = 0;
  double page = 0;
  double batchPeak = 0;
  double tabPeak = 0;
  for (auto _ : state) {
    const crg::bench::ChildRun native = crg::bench::RunReportProgram(CRG_CLI_PATH, project, report);
    const PageRun inPage = RunPage(project);
    batch += native.wall;
    page += inPage.seconds;
    batchPeak = std::max(batchPeak, static_cast<double>(native.peakBytes));
    tabPeak = std::max(tabPeak, inPage.peakBytes);
    state.SetIterationTime(inPage.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["batch_s"] = batch / runs;
  state.counters["page_s"] = page / runs;
  state.counters["page_per_batch"] = page / batch;
  state.counters["batch_peak_MiB"] = batchPeak / (1024.0 * 1024.0);
  state.counters["tab_peak_MiB"] = tabPeak / (1024.0 * 1024.0);
  state.counters["records"] = static_cast<double>(kSites) * crg::bench::kRecordsPerSite;
}

BENCHMARK_CAPTURE(BM_PageAgainstBatch, grl, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PageAgainstBatch, drawio, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
