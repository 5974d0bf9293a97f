// The batch front end end to end on a generated project of about a million
// records: wall time and the child's peak memory.
//
//   build/default/bench/run/cli_bench
//
// The project is made once by bench/make_project.py in the temporary folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Makes (once) the project of `sites` sites and returns its path.
std::string Project(int sites) {
  const fs::path path = fs::temp_directory_path() / ("crg-bench-" + std::to_string(sites) + ".grl");
  if (!fs::exists(path)) {
    const std::string command = std::string("python3 ") + CRG_MAKE_PROJECT + " --sites " +
                                std::to_string(sites) + " " + path.string() + " >&2";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + path.string());
  }
  return path.string();
}

// Runs the front end once; returns its peak resident memory in bytes.
long RunOnce(const std::string& project, const std::string& report) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(CRG_CLI_PATH, CRG_CLI_PATH, project.c_str(), report.c_str(), nullptr);
    ::_exit(98);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the run failed");
  return usage.ru_maxrss * 1024L;
}

void BM_BatchRun(benchmark::State& state) {
  const std::string project = Project(static_cast<int>(state.range(0)));
  const std::string report = (fs::temp_directory_path() / "crg-bench-report.csv").string();
  long peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peak = std::max(peak, RunOnce(project, report));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Records per site, as bench/make_project.py builds them.
  const double records = static_cast<double>(state.range(0)) * (1 + 4 * (1 + 5 * (1 + 4 * 25)));
  state.counters["records"] = records;
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["records_per_s"] =
      benchmark::Counter(records, benchmark::Counter::kIsIterationInvariantRate);
  fs::remove(report);
}

// 497 sites make about a million records (1 006 425).
BENCHMARK(BM_BatchRun)->Arg(50)->Arg(497)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
