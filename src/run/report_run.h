// The report run: every stage from opening the project to the written report.
#pragma once

#include "run/component_table.h"

namespace crg {

// Runs the whole report for run.ProjectPath into run.OutputPath with
// run.Separator, then ends the program through host.EndProgram(). It never
// returns: a Stop seen by the harvest ends the program with RunEnd::Stopped and
// no report, and an error propagates to the front end's top level with no
// report written and any existing report left as it was.
[[noreturn]] void RunReport(RunState& run, RunHost& host);

}  // namespace crg
