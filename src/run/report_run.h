// The report run: every stage from opening the project to the written report.
#pragma once

#include "table/run_state.h"

namespace crg {

// Runs the whole report for run.ProjectPath into run.OutputPath with
// run.Separator and returns how it ended: RunEnd::ReportWritten, or
// RunEnd::Stopped when a stop check found Running cleared (no report is
// written then). An error propagates to the caller with no report written and
// any existing report left as it was. The caller decides how the program ends.
RunEnd RunReport(RunState& run, RunHost& host);

}  // namespace crg
