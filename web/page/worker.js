// The report run of one dropped file, in a worker so that the page stays
// responsive. The page sends {name, bytes, tab} (or {name, bytes, explain:
// true}, answered with {kind: "explanation", explanation}); the worker answers with
// {kind: "status", text} while the run goes on, then {kind: "report", outcome,
// report} (the report's bytes) or {kind: "error", message}. The run itself is
// the program's, in configreport.wasm; this file only carries bytes to it and
// its answer back.
/* global ConfigReport */
"use strict";
importScripts("configreport.js");

let lastStatus = 0;
const program = ConfigReport({
  // The status line, a few times a second: the run tells it for every node.
  onStatus(text) {
    const now = Date.now();
    if (now - lastStatus < 100) return;
    lastStatus = now;
    postMessage({ kind: "status", text });
  },
  print() {},
  printErr() {},
}).then((module) => {
  const { FS } = module;
  // The in-memory file system shows /proc/self/fd but cannot link its
  // entries into a folder; without it the report is written, as on a system
  // without /proc, to a temporary file renamed into place.
  FS.rmdir("/proc/self/fd");
  FS.mkdir("/drop");
  FS.mkdir("/report");
  FS.chdir("/drop");
  return module;
});

onmessage = async (event) => {
  const { name, bytes, tab, explain } = event.data;
  try {
    const module = await program;
    const { FS } = module;
    // The file keeps its own name, so that messages name it as the person knows it.
    FS.writeFile(name, new Uint8Array(bytes));
    if (explain) {
      const at = module.ccall("crg_page_explain", "number", ["string"], [name]);
      const explanation = JSON.parse(module.UTF8ToString(at));
      module._free(at);
      FS.unlink(name);
      postMessage({ kind: "explanation", explanation });
      return;
    }
    const reportPath = "/report/report";
    const address = module.ccall("crg_page_report", "number", ["string", "string", "number"],
                                 [name, reportPath, tab ? 1 : 0]);
    const outcome = JSON.parse(module.UTF8ToString(address));
    module._free(address);
    FS.unlink(name);
    if (!outcome.report) {
      postMessage({ kind: "error", message: outcome.error });
      return;
    }
    // The in-memory file system gives the new report no read permission.
    FS.chmod(reportPath, 0o600);
    const report = FS.readFile(reportPath);
    FS.unlink(reportPath);
    postMessage({ kind: "report", outcome, report }, [report.buffer]);
  } catch (error) {
    // What the program could not turn into a message of its own; the program
    // may not survive it, so the page starts a new worker.
    const text = String(error && error.message ? error.message : error);
    postMessage({
      kind: "error",
      fatal: true,
      message: /OOM|memory/i.test(text)
        ? "The page ran out of memory while reading " + JSON.stringify(name) + "."
        : "The report of " + JSON.stringify(name) + " failed: " + text,
    });
  }
};
