// The report run: every stage from opening the project to the written report.
#pragma once

#include "table/run_state.h"

namespace crg {

// Runs the whole report for run.ProjectPath into run.OutputPath with
// run.Separator and returns how it ended: RunEnd::ReportWritten, or
// RunEnd::Stopped when a stop check found Running cleared in the harvest or
// while the in-process application read the project (RunHost::ReadingProject), or
// host.Interrupted() set at any moment before the report is in place (no
// report is written then). A report path that names the project file, by any
// spelling, is refused before anything is read. Running out of memory is an
// Error that names the stage and the record. An error propagates to the caller with no report
// written and any existing report left as it was. The caller decides how the program ends.
RunEnd RunReport(RunState& run, RunHost& host);

// For a process that makes one run and ends (the batch front end): a run builds
// its big structures one after another (the file read, the project, the table,
// the report), each in memory the one before has freed, and the C library is
// asked to keep freed memory, blocks of up to 256 MiB included, for the next
// allocation instead of handing it back to the system and having every page
// of the next one faulted in afresh; each worker thread's arena is given its
// room at once (SetWorkerThreadRoom). Nothing where the address space or the
// data is limited (memory kept and room set aside count against them) or off
// the GNU C library. A process
// that makes many runs (the window) keeps the library's own habits.
void KeepFreedMemoryForOneRun();

}  // namespace crg
