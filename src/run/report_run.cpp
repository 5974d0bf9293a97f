#include "run/report_run.h"

#include "harvest/automation.h"
#include "harvest/diagram_harvest.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"

namespace crg {

namespace {

void RunStages(RunState& run, RunHost& host) {
  run.NestingDepth = 1;
  host.SetRunning(true);
  OpenProject(run);
  HarvestDiagram(run, host, kNoRecord);

  // Nothing more is asked of the application; the stages below need nothing
  // outside the process but the report file, and hand no control to the window.
  automation::CallMethod(*run.DiagramApp, "Quit");

  NormalizeNames(run.Components);
  MergeIdenticalConfigurations(run.Components);
  IndentByLevel(run.Components);
  WriteReport(run);
}

}  // namespace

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
