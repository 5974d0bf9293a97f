// The page's one way into the program: the report of one dropped file, made by
// the same run as the batch front end's (the loader chosen by the file's
// content, the harvest through the in-process application's object model,
// consolidation and the report file), in the WebAssembly build.
#pragma once

#include <string>

namespace crg::web {

// Runs the report of `projectPath` (a file of the in-memory file system) into
// `reportPath` with `separator` ("," or "  "), telling progress to the page.
// Returns the outcome as JSON text:
//   {"report": true, "rows": [[level, name, manufacturer, vendor, model,
//    configuration quantity or "", total quantity], ...], "items": N,
//    "configurations": N, "warnings": [the warnings of the drawing's reader]}
// or {"report": false, "error": "<the message the batch front end prints>"}.
// On an error no report file is left.
std::string RunPageReport(const std::string& projectPath, const std::string& reportPath,
                          const std::string& separator);

// The explanation of the drawing `projectPath` as configreport-cli --explain
// prints it, one line a shape, as JSON text: {"lines": [...]}, or {"error":
// "<the message>"} (also for a file that is no drawing).
std::string ExplainPageDrawing(const std::string& projectPath);

// Runs the report of each example of the repository `rounds` times, in
// `folder` of the in-memory file system, leaving nothing there. For the
// program's start: the browser compiles a function quickly at first and well
// only once it has run a while, and a function keeps the code it was entered
// with until it returns, so the first file's long loops would otherwise run
// the quick code from start to end.
void WarmUp(const std::string& folder, int rounds);

}  // namespace crg::web
