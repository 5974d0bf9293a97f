/*
 * Supplies benchmark input files and measures programs run as child processes. The project
 * functions differ only in the file name and script options they hand to Generated, which creates
 * a file once and then reuses it. RunReportProgram builds a command for RunWritingProgram, which
 * forks, waits and turns the kernel's usage figures into a ChildRun.
 */
#include "child_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace crg::bench {

namespace fs = std::filesystem;

namespace {

// The project that bench/make_project.py makes with `options`, as `name` in
// the temporary folder.
std::string Generated(const std::string& name, const std::string& options) {
  const fs::path path = fs::temp_directory_path() / name;
  // The name alone decides reuse, so it must reflect every option that changes the content.
  if (!fs::exists(path)) {
    const std::string command =
        std::string("python3 ") + CRG_MAKE_PROJECT + " " + options + " " + path.string() + " >&2";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + path.string());
  }
  return path.string();
}

}  // namespace

std::string GeneratedProject(int sites) {
  return Generated("crg-bench-" + std::to_string(sites) + ".grl",
                   "--sites " + std::to_string(sites));
}

std::string GeneratedRacks(int racks) {
  return Generated("crg-bench-racks-" + std::to_string(racks) + ".grl",
                   "--shape racks --racks " + std::to_string(racks));
}

std::string GeneratedShape(const std::string& shape) {
  return Generated("crg-bench-" + shape + ".grl", "--shape " + shape);
}

ChildRun RunReportProgram(const char* program, const std::string& project,
                          const std::string& report) {
  return RunWritingProgram({program, project, report}, report);
}

ChildRun RunWritingProgram(const std::vector<std::string>& command, const std::string& report,
                           Report keep) {
  std::vector<char*> argv;
  // The pointers borrow from `command`, which must stay unchanged until the child has started.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const char* program = argv[0];
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  // If execvp returns, _exit ends the child without running the parent's exit handlers; status 98
  // then makes the parent throw.
  if (child == 0) {
    ::execvp(program, argv.data());
    ::_exit(98);
  }
  int status = 0;
  // wait4 reports this child's usage alone, where RUSAGE_CHILDREN would accumulate earlier runs.
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  ChildRun run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Linux gives ru_maxrss in kibibytes: 2048 becomes 2,097,152 bytes.
  run.peakBytes = usage.ru_maxrss * 1024L;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string(program) + " failed");
  }
  if (!fs::exists(report)) throw std::runtime_error(std::string(program) + " wrote no report");
  if (keep == Report::kRemoved) fs::remove(report);
  return run;
}

}  // namespace crg::bench
