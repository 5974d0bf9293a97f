// The batch front end end to end on generated projects of 0.1, 1 and 3
// million records in each format it reads, beside the floor it is measured
// against and the script a user would write instead: wall time, the child's
// CPU time and peak memory, and microseconds per record.
//
//   build/default/bench/run/cli_bench
//   build/default/bench/run/cli_bench --benchmark_filter=BM_VsFloor/vsdx/497
//   CRG_BENCH_CLI=old/configreport-cli CRG_BENCH_LEAN=old/lean_pipeline build/default/bench/run/cli_bench
//
// The projects are made once by bench/make_project.py in the temporary folder
// (50, 497 and 1491 sites: 101 250, 1 006 425 and 3 019 275 records); each is
// also written as a diagrams.net drawing (each site a page that the overview's
// site shape links to, racks, switches and cards as containers; compressed
// pages, and plain ones for "drawio_plain") and as a Visio drawing (each site
// a linked page, racks, switches and cards as groups of sub-shapes).
//
//   BM_Batch/FORMAT/SITES    configreport-cli PROJECT REPORT
//   BM_Lean/FORMAT/SITES     bench/run/lean_pipeline: the floor, the least work that
//                            writes the same report of these inputs (parse, a
//                            record per unit, names cut, merge, write, sync)
//   BM_VsFloor/FORMAT/SITES  the two in turn, five pairs: the best wall and CPU
//                            time of each and their ratios
//   BM_FloorCheck/FORMAT/SITES  the floor's report is byte for byte the batch
//                            front end's (else the run fails): without it the
//                            floor would measure a different job
//   BM_Peer/FORMAT/SITES     bench/peer/drawio_peer.py: counting shapes by label
//                            with Python's xml.etree
//   BM_BatchRunShape/...     the memory that a project's shape asks of the run
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_run.h"
#include "import/grl/grl_reader.h"
#include "support/drawio_writer.h"
#include "support/vsdx_writer.h"

namespace {

namespace fs = std::filesystem;

enum class Format { Grl, Drawio, DrawioPlain, Vsdx };

// The project of `sites` sites in `format`, made once from the .grl.
std::string Generated(Format format, int sites) {
  const std::string grl = crg::bench::GeneratedProject(sites);
  if (format == Format::Grl) return grl;
  fs::path path(grl);
  switch (format) {
    case Format::Drawio:
      path.replace_extension(".drawio");
      break;
    case Format::DrawioPlain:
      path.replace_extension(".plain.drawio");
      break;
    default:
      path.replace_extension(".vsdx");
      break;
  }
  if (!fs::exists(path)) {
    // Written by a child process: a child forked later would otherwise start
    // with the memory that writing took, and show it as its own peak.
    const pid_t writer = ::fork();
    if (writer == 0) {
      const auto model = crg::import::LoadProjectFile(grl);
      if (format == Format::Vsdx) {
        crg::testing::WriteProjectAsVsdx(model, path, {.linkedPageDepth = 1});
      } else {
        crg::testing::WriteProjectAsDrawio(
            model, path, {.linkedPageDepth = 1, .compressed = format == Format::Drawio});
      }
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(path)) {
      throw std::runtime_error("cannot write " + path.string());
    }
  }
  return path.string();
}

// The programs measured; CRG_BENCH_CLI and CRG_BENCH_LEAN name others (an
// earlier build, to compare before and after in one run).
const char* Program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other && *other ? other : built;
}
const char* BatchProgram() { return Program("CRG_BENCH_CLI", CRG_CLI_PATH); }
const char* LeanProgram() { return Program("CRG_BENCH_LEAN", CRG_LEAN_PIPELINE_PATH); }

// Runs `command` (which writes `report`) once per iteration and reports the
// child's peak memory and, for `records` records, its time per record.
void MeasureRuns(benchmark::State& state, const std::vector<std::string>& command,
                 const std::string& report, double records) {
  long peak = 0;
  double wall = 0;
  double cpu = 0;
  for (auto _ : state) {
    const crg::bench::ChildRun run = crg::bench::RunWritingProgram(command, report);
    peak = std::max(peak, run.peakBytes);
    wall += run.wall;
    cpu += run.cpu;
    state.SetIterationTime(run.wall);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  // The child's own user and system time: on a busy machine it moves far less
  // than the wall time does.
  state.counters["cpu_ms"] = cpu / runs * 1e3;
  if (records > 0) {
    state.counters["records"] = records;
    state.counters["us_per_record"] = wall / runs / records * 1e6;
    state.counters["cpu_us_per_record"] = cpu / runs / records * 1e6;
  }
}

std::string ReportPath() { return (fs::temp_directory_path() / "crg-bench-report.csv").string(); }

double RecordsOf(int sites) { return static_cast<double>(sites) * crg::bench::kRecordsPerSite; }

void BM_Batch(benchmark::State& state, Format format) {
  const int sites = static_cast<int>(state.range(0));
  MeasureRuns(state, {BatchProgram(), Generated(format, sites), ReportPath()}, ReportPath(),
              RecordsOf(sites));
}

void BM_Lean(benchmark::State& state, Format format) {
  const int sites = static_cast<int>(state.range(0));
  MeasureRuns(state, {LeanProgram(), Generated(format, sites), ReportPath()},
              ReportPath(), RecordsOf(sites));
}

// Set when a floor's report differs from the batch front end's.
bool floorDiffers = false;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_FloorCheck(benchmark::State& state, Format format) {
  const std::string project = Generated(format, static_cast<int>(state.range(0)));
  const std::string batchReport = ReportPath() + ".batch";
  for (auto _ : state) {
    using crg::bench::Report;
    crg::bench::RunWritingProgram({BatchProgram(), project, batchReport}, batchReport,
                                  Report::kKept);
    crg::bench::RunWritingProgram({LeanProgram(), project, ReportPath()}, ReportPath(),
                                  Report::kKept);
    const bool same = Contents(batchReport) == Contents(ReportPath());
    fs::remove(batchReport);
    fs::remove(ReportPath());
    if (!same) {
      floorDiffers = true;
      state.SkipWithError("the floor's report differs from the batch front end's");
    }
  }
}

// Pairs of runs, batch front end then floor, so that both meet the same
// moment of a shared machine; the best of each, and the ratios of the bests.
void BM_VsFloor(benchmark::State& state, Format format) {
  const int sites = static_cast<int>(state.range(0));
  const std::string project = Generated(format, sites);
  constexpr int kPairs = 5;
  crg::bench::ChildRun batch{1e9, 1e9, 0};
  crg::bench::ChildRun floor{1e9, 1e9, 0};
  const auto best = [](crg::bench::ChildRun& into, const crg::bench::ChildRun& run) {
    into.wall = std::min(into.wall, run.wall);
    into.cpu = std::min(into.cpu, run.cpu);
    into.peakBytes = std::max(into.peakBytes, run.peakBytes);
  };
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      best(batch, crg::bench::RunWritingProgram({BatchProgram(), project, ReportPath()},
                                                ReportPath()));
      best(floor, crg::bench::RunWritingProgram({LeanProgram(), project, ReportPath()},
                                                ReportPath()));
    }
    state.SetIterationTime(batch.wall);
  }
  const double records = RecordsOf(sites);
  state.counters["batch_cpu_ms"] = batch.cpu * 1e3;
  state.counters["floor_cpu_ms"] = floor.cpu * 1e3;
  state.counters["floor_wall_ms"] = floor.wall * 1e3;
  state.counters["cpu_ratio"] = batch.cpu / floor.cpu;
  state.counters["wall_ratio"] = batch.wall / floor.wall;
  state.counters["batch_peak_MiB"] = static_cast<double>(batch.peakBytes) / (1024.0 * 1024.0);
  state.counters["floor_peak_MiB"] = static_cast<double>(floor.peakBytes) / (1024.0 * 1024.0);
  state.counters["batch_cpu_us_per_record"] = batch.cpu / records * 1e6;
}

void BM_Peer(benchmark::State& state, Format format) {
  const int sites = static_cast<int>(state.range(0));
  MeasureRuns(state, {"python3", CRG_DRAWIO_PEER, Generated(format, sites), ReportPath()},
              ReportPath(), RecordsOf(sites));
}

// 3,276,700 copies of 100 nodes with 1000-character vendors (the copies share
// their texts), and a chain nested 32767 levels deep (its indentation, 1.6 GB
// of spaces in the report, is written, never held).
void BM_BatchRunShape(benchmark::State& state, const std::string& shape) {
  MeasureRuns(state, {BatchProgram(), crg::bench::GeneratedShape(shape), ReportPath()},
              ReportPath(), 0);
}

// One run each of 0.1M, 1M and 3M records (--benchmark_repetitions for more).
template <typename Benchmark>
void Sizes(Benchmark* benchmark) {
  benchmark->Arg(50)->Arg(497)->Arg(1491)->Iterations(1);
}

const int registered = [] {
  const struct {
    const char* name;
    Format format;
  } formats[] = {{"grl", Format::Grl},
                 {"drawio", Format::Drawio},
                 {"drawio_plain", Format::DrawioPlain},
                 {"vsdx", Format::Vsdx}};
  for (const auto& [name, format] : formats) {
    for (const auto& [kind, run] : {std::pair{"BM_Batch/", &BM_Batch}, {"BM_Lean/", &BM_Lean}}) {
      if (format == Format::DrawioPlain && run == &BM_Lean) continue;  // not a floor's format
      auto* benchmark = benchmark::RegisterBenchmark((kind + std::string(name)).c_str(), run,
                                                     format);
      benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
      Sizes(benchmark);
    }
  }
  // The floor reads the formats that the goal names.
  for (const auto& [name, format] : {std::pair{"grl", Format::Grl}, {"drawio", Format::Drawio},
                                     {"vsdx", Format::Vsdx}}) {
    for (const auto& [kind, run] :
         {std::pair{"BM_FloorCheck/", &BM_FloorCheck}, {"BM_VsFloor/", &BM_VsFloor}}) {
      auto* benchmark = benchmark::RegisterBenchmark((kind + std::string(name)).c_str(), run,
                                                     format);
      benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
      Sizes(benchmark);
    }
  }
  for (const auto& [name, format] :
       {std::pair{"drawio", Format::Drawio}, {"drawio_plain", Format::DrawioPlain}}) {
    benchmark::RegisterBenchmark(("BM_Peer/" + std::string(name)).c_str(), &BM_Peer, format)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Arg(497)
        ->Iterations(1);
  }
  for (const char* shape : {"copies", "deep"}) {
    benchmark::RegisterBenchmark(("BM_BatchRunShape/" + std::string(shape)).c_str(),
                                 &BM_BatchRunShape, std::string(shape))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return 0;
}();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (floorDiffers) {
    std::fprintf(stderr, "cli_bench: the floor's report differs from the batch front end's\n");
    return 1;
  }
  return 0;
}
