// One run of the page on a file, as bench/web/page_bench measures it: a new
// browser, the page loaded (the program compiled), then the time from choosing
// the file to the report's first lines painted in the page (as the page
// measures it: the worker reading the file, the run, the report handed back,
// the counts and the table's first lines laid out and painted), and the peak
// resident memory of the tab's renderer process (which holds the page and its
// worker). Prints one line of JSON: {"seconds": S, "peak_bytes": B,
// "report_bytes": N}.
//
//   node web/tests/page_bench.mjs PAGE-FOLDER FILE [comma|tab]
import { readFileSync, readdirSync } from "node:fs";

import { launchBrowser, pageOutcome } from "./browser.mjs";
import { servePage } from "./page_server.mjs";

const [folder, file, separator = "comma"] = process.argv.slice(2);

// The processes below `root`, by the parent that /proc names for each.
function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return found;
}

// The largest peak resident memory (VmHWM) among the renderer processes below
// `root`.
function rendererPeak(root) {
  let peak = 0;
  for (const pid of descendants(root)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) * 1024);
    } catch {
      // ended meanwhile
    }
  }
  return peak;
}

const server = await servePage(folder);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(server.origin + "/");
  await page.check(`input[name="separator"][value="${separator}"]`);
  // The program is compiled and ready before the clock starts, its runs of the
  // examples at its start mostly done (a file that comes before their end
  // waits for them, within the time taken).
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  await page.setInputFiles("#file-input", file);
  await page.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0, null,
                             { timeout: 600000 });
  // As the page measures it: from the file chosen (however the test handed
  // it over) to the report's first lines painted, a frame after the run.
  const seconds = await page.evaluate(() => new Promise((resolve, reject) => {
    const measured = () => performance.getEntriesByName("report", "measure")[0];
    const wait = (tries) => {
      if (measured()) resolve(measured().duration / 1000);
      else if (tries > 0) setTimeout(() => wait(tries - 1), 10);
      else reject(new Error("the page measured no report"));
    };
    wait(1000);
  }));
  // The report saved, as a person would, once the time is taken.
  const shown = await pageOutcome(page, 0);
  if (!shown.report) throw new Error(`the page refused ${file}: ${shown.error}`);
  // The browser is a child of this process.
  console.log(JSON.stringify({ seconds, peak_bytes: rendererPeak(process.pid),
                               report_bytes: shown.report.length }));
} finally {
  await browser.close();
  await server.close();
}
