// What the end-to-end benchmarks share: a generated project, and a program run
// as a child process with its time and peak memory.
#pragma once

#include <string>
#include <vector>

namespace crg::bench {

// The project of `sites` sites that bench/make_project.py makes, in the
// temporary folder; made on first use and kept for later runs.
std::string GeneratedProject(int sites);

// The project of `racks` top-level racks of three switches each (make_project.py
// --shape racks), likewise.
std::string GeneratedRacks(int racks);
inline constexpr int kRecordsPerRack = 1 + 3 * (1 + 4 * 25);

// The project of make_project.py's `shape` ("copies" or "deep"), likewise.
std::string GeneratedShape(const std::string& shape);

// Records per site and nodes per site of that project.
inline constexpr int kRecordsPerSite = 1 + 4 * (1 + 5 * (1 + 4 * 25));
inline constexpr int kNodesPerSite = 1 + 4 * (1 + 5 * (1 + 4 * 6));

struct ChildRun {
  double wall = 0;     // seconds
  double cpu = 0;      // seconds of user and system time
  long peakBytes = 0;  // peak resident memory
};

// Runs `program project report` to its end; throws when it fails or writes
// no report. The report is removed afterwards.
ChildRun RunReportProgram(const char* program, const std::string& project,
                          const std::string& report);

// Runs the program `command[0]` (found on PATH) with the arguments that
// follow, which write `report`; likewise, the report kept where asked.
enum class Report { kRemoved, kKept };
ChildRun RunWritingProgram(const std::vector<std::string>& command, const std::string& report,
                           Report keep = Report::kRemoved);

}  // namespace crg::bench
