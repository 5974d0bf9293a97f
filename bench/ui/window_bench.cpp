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

// 396 sites of 505 nodes each, as bench/make_project.py builds them.
constexpr int kSites = 396;
constexpr double kNodes = kSites * 505.0;

std::string Project() {
  const fs::path path =
      fs::temp_directory_path() / ("crg-bench-" + std::to_string(kSites) + ".grl");
  if (!fs::exists(path)) {
    const std::string command = std::string("python3 ") + CRG_MAKE_PROJECT + " --sites " +
                                std::to_string(kSites) + " " + path.string() + " >&2";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + path.string());
  }
  return path.string();
}

struct RunTime {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of user and system time
};

// Runs `program PROJECT REPORT` to its end.
RunTime TimeRun(const char* program, const std::string& project, const std::string& report) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(program, program, project.c_str(), report.c_str(), nullptr);
    ::_exit(98);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  RunTime time;
  time.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  time.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string(program) + " failed");
  }
  if (!fs::exists(report)) throw std::runtime_error(std::string(program) + " wrote no report");
  fs::remove(report);
  return time;
}

void BM_WindowRunNextToBatchRun(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string project = Project();
  const std::string report = (fs::temp_directory_path() / "crg-bench-window-report.csv").string();
  RunTime batch;
  RunTime window;
  for (auto _ : state) {
    const RunTime b = TimeRun(CRG_CLI_PATH, project, report);
    const RunTime w = TimeRun(CRG_WINDOW_RUN_PATH, project, report);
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
