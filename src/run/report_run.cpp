#include "run/report_run.h"

#include <new>
#include <string>

#include "base/errors.h"
#include "base/file_identity.h"
#include "base/memory_limits.h"
#include "base/read_progress.h"
#include "base/work_in_order.h"
#include "harvest/automation.h"
#include "harvest/diagram_harvest.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace crg {

namespace {

// Runs `stage`; running out of memory in it becomes an Error that names the
// stage (`doing`) and where it was (`where()`).
template <typename Stage, typename Where>
void InStage(const char* doing, Where&& where, Stage&& stage) {
  try {
    stage();
  } catch (const std::bad_alloc&) {
    throw Error(std::string("Out of memory while ") + doing + " " + where());
  }
}

void RunStages(RunState& run, RunHost& host) {
  // Before anything is read: a report written over the project would lose it.
  if (SameFile(run.ProjectPath, run.OutputPath)) {
    throw Error("Cannot write the report " + Quoted(run.OutputPath) + ": it is the project file " +
                Quoted(run.ProjectPath));
  }
  run.NestingDepth = 1;
  host.SetRunning(true);
  const auto records = [&run] { return GroupedNumber(run.Components.RecordCount()); };
  InStage(
      "harvesting", [&] { return "record " + GroupedNumber(run.Components.RecordCount() + 1); },
      [&] {
        {
          // The in-process application's readers tell how far they are.
          const ScopedReadProgress reading([&host](std::uint64_t done, std::uint64_t total) {
            host.ReadingProject(done, total);
            if (!host.Running() || host.Interrupted(RunStage::Reading)) throw StopRequested{};
          });
          OpenProject(run);
        }
        HarvestDiagram(run, host, kNoRecord);
      });

  // Nothing more is asked of the application; the stages below need nothing
  // outside the process but the report file, and hand no control to the window.
  automation::CallMethod(*run.DiagramApp, "Quit");

  const auto checkIn = [&host](RunStage stage) -> StopCheck {
    return [&host, stage] {
      if (host.Interrupted(stage)) throw StopRequested{};
    };
  };
  const StopCheck consolidating = checkIn(RunStage::Consolidating);
  const auto ofRecords = [&] { return "the " + records() + " records"; };
  if (!run.NamesAsRead || !run.NamesAsRead(run.ProjectPath)) {
    InStage("normalizing the names of", ofRecords,
            [&] { NormalizeNames(run.Components, consolidating); });
  }
  InStage("merging identical configurations of", ofRecords,
          [&] { MergeIdenticalConfigurations(run.Components, consolidating); });
  consolidating();
  InStage("indenting", ofRecords, [&] { IndentByLevel(run.Components); });
  InStage("writing the report of", ofRecords,
          [&] { WriteReport(run, checkIn(RunStage::Writing)); });
}

}  // namespace

void KeepFreedMemoryForOneRun() {
#ifdef __GLIBC__
  // Memory kept, and room set aside for worker threads, count against a limit
  // on the address space or the data: none kept there.
  if (MemoryIsLimited()) return;
  constexpr int kBlocksFromTheHeapUpTo = 256 << 20;
  constexpr int kFreeTopKeptUpTo = 256 << 20;
  mallopt(M_MMAP_THRESHOLD, kBlocksFromTheHeapUpTo);
  mallopt(M_TRIM_THRESHOLD, kFreeTopKeptUpTo);
  // A worker thread's arena keeps its freed top too, and is given its room
  // at once rather than a few pages at a time (the arena holds at most 64 MiB
  // before it takes another).
  constexpr std::size_t kWorkerArenaRoom = 32 << 20;
  SetWorkerThreadRoom(kWorkerArenaRoom);
#endif
}

RunEnd RunReport(RunState& run, RunHost& host) {
  // A stop check of any stage ends the run here, before the report is in place.
  try {
    RunStages(run, host);
  } catch (const StopRequested&) {
    return RunEnd::Stopped;
  }
  return RunEnd::ReportWritten;
}

}  // namespace crg
