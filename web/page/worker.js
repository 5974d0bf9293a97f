// The report run of one dropped file, in a worker so that the page stays
// responsive. The page sends {name, file, tab} (the File itself, which the
// worker reads, so that its bytes are neither read nor copied in the page), or
// {name, file, explain: true}, answered with {kind: "explanation",
// explanation}; the worker answers with {kind: "status", text} while the run
// goes on, then {kind: "outcome", text, report}: the outcome's JSON text as the
// program wrote it (see web/page_run.h) and the report's bytes, or null when
// there is none; or {kind: "error", message} for a file it could not read. The
// run itself is the program's, in configreport.wasm; this file only carries
// bytes to it and its answer back.
/* global ConfigReport */
"use strict";
importScripts("configreport.js");

let lastStatus = 0;
let warmingUp = true; // the status of the examples' runs is not the page's
const program = ConfigReport({
  // The status line, a few times a second: the run tells it for every node.
  onStatus(text) {
    if (warmingUp) return;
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
  // The examples' reports, a few times, before the first file: the run's code
  // is then compiled at its best (see WarmUp in web/page_run.h).
  FS.mkdir("/warm-up");
  module.ccall("crg_page_warm_up", null, ["string", "number"], ["/warm-up", 10]);
  warmingUp = false;
  return module;
});

// The file's bytes, owned from then on by the in-memory file system (no copy).
async function putFile(FS, name, file) {
  FS.writeFile(name, new Uint8Array(await file.arrayBuffer()), { canOwn: true });
}

onmessage = async (event) => {
  const { name, file, tab, explain } = event.data;
  try {
    const module = await program;
    const { FS } = module;
    try {
      // The file keeps its own name, so that messages name it as the person knows it.
      await putFile(FS, name, file);
    } catch (error) {
      postMessage({ kind: "error", message: "Cannot read " + JSON.stringify(name) + ": " + error.message });
      return;
    }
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
    // The page reads the outcome: the text goes over as it is, with no copy of
    // its rows made here.
    const text = module.UTF8ToString(address);
    module._free(address);
    FS.unlink(name);
    // A run that failed leaves no report file.
    let report = null;
    if (FS.analyzePath(reportPath).exists) {
      // The in-memory file system gives the new report no read permission.
      FS.chmod(reportPath, 0o600);
      report = FS.readFile(reportPath);
      FS.unlink(reportPath);
    }
    postMessage({ kind: "outcome", text, report }, report ? [report.buffer] : []);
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
