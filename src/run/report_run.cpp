#include "run/report_run.h"

#include <exception>

#include "harvest/diagram_harvest.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"

namespace crg {

void RunReport(RunState& run, RunHost& host) {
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
  host.EndProgram(RunEnd::ReportWritten);
  std::terminate();  // a host whose EndProgram came back breaks its contract
}

}  // namespace crg
