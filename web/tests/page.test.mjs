// The page in a real browser (Chromium, headless), served from a port of the
// loopback address: every end-to-end fixture of the repository, in both
// separators, gives the very bytes that the batch front end writes; every
// fixture that the batch front end refuses shows its message; Stop ends a long
// run without a report; the page asks for nothing but its own files.
//
// The environment names what the build made: CRG_PAGE_DIR (the page),
// CRG_CLI (the batch front end), CRG_SOURCE_DIR, CRG_VSDX_FIXTURES (the Visio
// fixtures, zipped) and CRG_SCRATCH (a folder of the build for this test).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";

import { launchBrowser, pageOutcome, runInPage } from "./browser.mjs";
import { servePage } from "./page_server.mjs";

const env = (name) => {
  if (!process.env[name]) throw new Error(`${name} is not set`);
  return process.env[name];
};
const source = env("CRG_SOURCE_DIR");
const scratch = env("CRG_SCRATCH");
const kPageFiles = ["/", "/page.css", "/page.js", "/worker.js", "/configreport.js",
                    "/configreport.wasm", "/favicon.svg"];

// Every project and drawing that the end-to-end tests run, good and bad.
function fixtures() {
  const inFolder = (folder, pattern) =>
    readdirSync(folder).filter((name) => pattern.test(name)).sort()
      .map((name) => path.join(folder, name));
  const e2e = path.join(source, "tests/e2e/fixtures");
  return [
    ...inFolder(e2e, /\.grl$/),
    ...inFolder(path.join(e2e, "drawings"), /\.(drawio|xml|svg|png)$/),
    ...inFolder(env("CRG_VSDX_FIXTURES"), /\.vsdx$/),
    ...inFolder(path.join(source, "examples"), /\.(grl|drawio)$/),
  ];
}

// What the batch front end makes of `file`: {report, warnings} or {error},
// the message as the page shows it (without the program's name, the file by
// its name).
function batchOutcome(file, separator) {
  const out = path.join(scratch, "batch-report");
  rmSync(out, { force: true });
  const run = spawnSync(env("CRG_CLI"), ["--separator", separator, file, out],
                        { encoding: "buffer" });
  const lines = run.stderr.toString("utf8").split("\n").filter((line) => line !== "")
    .map((line) => line.replace(/^configreport-cli: /, "").split(file).join(path.basename(file)));
  const warnings = lines.filter((line) => line.startsWith("warning: "))
    .map((line) => line.slice("warning: ".length));
  if (run.status === 0) return { report: readFileSync(out), warnings };
  assert.equal(run.status, 1, `${file}: ${run.stderr}`);
  return { error: lines.filter((line) => !line.startsWith("warning: ")).join("\n") };
}

let server;
let stranger;
let browser;
let context;
let page;
const asked = []; // every request the browser made, from any page or worker
const choosers = []; // the file choosers that the page opened

before(async () => {
  mkdirSync(scratch, { recursive: true });
  server = await servePage(env("CRG_PAGE_DIR"));
  // Another origin on this machine, which the page must never reach.
  stranger = await servePage(env("CRG_PAGE_DIR"));
  browser = await launchBrowser();
  context = await browser.newContext({ acceptDownloads: true });
  context.on("request", (request) => asked.push(request.url()));
  page = await context.newPage();
  // Listening from the start: the browser hands over the file chooser only
  // once it has been asked to.
  page.on("filechooser", (chooser) => choosers.push(chooser));
  await page.goto(server.origin + "/");
});

after(async () => {
  await browser?.close();
  await server?.close();
  await stranger?.close();
});

test("the program's own runs of the examples at its start show nothing in the page", async () => {
  const own = await browser.newContext();
  const fresh = await own.newPage();
  try {
    await fresh.goto(server.origin + "/");
    await fresh.waitForTimeout(1500);
    assert.equal(await fresh.textContent("#status"), "No file chosen yet.");
    for (const part of ["#report", "#counts", "#warnings", "#error", "#save"]) {
      assert.equal(await fresh.isVisible(part), false, part);
    }
  } finally {
    await own.close();
  }
});

test("every fixture gives the batch front end's report or message, in both separators", async (t) => {
  const cases = fixtures();
  assert.ok(cases.length >= 30, `only ${cases.length} fixtures found`);
  let reports = 0;
  let errors = 0;
  let warned = 0;
  for (const file of cases) {
    for (const separator of ["comma", "tab"]) {
      await t.test(`${path.basename(file)} ${separator}`, async () => {
        await page.check(`input[name="separator"][value="${separator}"]`);
        const expected = batchOutcome(file, separator);
        const shown = await runInPage(page, file);
        if (expected.report) {
          assert.equal(shown.error, null, `the page refused ${file}`);
          assert.equal(shown.report.length, expected.report.length);
          assert.ok(shown.report.equals(expected.report), `${file}: the reports differ`);
          assert.deepEqual(await page.$$eval("#warning-list li", (items) =>
            items.map((item) => item.textContent)), expected.warnings);
          assert.equal(await page.isVisible("#warnings"), expected.warnings.length > 0);
          reports += 1;
          warned += expected.warnings.length > 0 ? 1 : 0;
        } else {
          assert.equal(shown.report, null);
          assert.equal(shown.error, expected.error);
          assert.equal(await page.isVisible("#save"), false);
          errors += 1;
        }
      });
    }
  }
  // Every kind is there: the fixtures include drawings that cannot be read,
  // and drawings whose reader warns.
  assert.ok(reports >= 50 && errors >= 4 && warned >= 1,
            `${reports} reports, ${errors} messages, ${warned} with warnings`);
});

test("a malformed project shows the message that names its place", async () => {
  const file = path.join(scratch, "bad.grl");
  writeFileSync(file, '{\n  "format": "gralto-project",\n  "version" 1\n}\n');
  const expected = batchOutcome(file, "comma");
  assert.match(expected.error, /bad\.grl.*line 3, column/);
  const shown = await runInPage(page, file);
  assert.equal(shown.error, expected.error);
  assert.equal(await page.isVisible("#report"), false);
});

test("the table indents components under their device, quantities to the right", async () => {
  await page.check('input[name="separator"][value="comma"]');
  const shown = await runInPage(page, path.join(source, "examples/campus.grl"));
  assert.equal(shown.fileName, "campus-report.csv");
  const cells = await page.$$eval("#report tbody tr", (rows) => rows.map((row) => {
    const [name, , , , configuration, total] = row.cells;
    return [name.textContent, parseFloat(getComputedStyle(name).paddingLeft),
            getComputedStyle(configuration).textAlign, total.textContent];
  }));
  assert.deepEqual(cells[0].slice(0, 1), ["Core Router"]);
  assert.deepEqual(cells[1][0], "Supervisor Engine");
  assert.ok(cells[1][1] > cells[0][1], "a component stands to the right of its device");
  assert.equal(cells[0][2], "right");
  assert.match(await page.textContent("#counts"), /^\d[\d,]* items in \d+ distinct configurations;/);
});

test("Explain shows what configreport-cli --explain prints", async () => {
  const file = path.join(source, "examples/branch-office.drawio");
  await runInPage(page, file);
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  await page.click("#explain");
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs);
  const explained = spawnSync(env("CRG_CLI"), ["--explain", file], { encoding: "utf8" });
  assert.equal(explained.status, 0, explained.stderr);
  const lines = explained.stdout.trimEnd().split("\n");
  assert.ok(lines.length > 5);
  assert.equal(await page.textContent("#explanation"), lines.join("\n"));
});

test("a file dropped on the zone, or chosen with the keyboard, is read", async () => {
  const file = path.join(source, "tests/e2e/fixtures/merge_example.grl");
  const expected = batchOutcome(file, "comma").report;
  await page.check('input[name="separator"][value="comma"]');
  let runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  const bytes = [...readFileSync(file)];
  const drop = await page.evaluateHandle(({ name, data }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], name));
    return transfer;
  }, { name: "merge_example.grl", data: bytes });
  await page.dispatchEvent("#drop-zone", "drop", { dataTransfer: drop });
  assert.ok((await pageOutcome(page, runs)).report.equals(expected));

  // Tab from the separator back reaches the file chooser's button; Enter opens it.
  runs += 1;
  await page.focus('input[name="separator"][value="comma"]');
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "choose");
  await page.keyboard.press("Enter");
  for (let wait = 0; choosers.length === 0 && wait < 100; ++wait) await page.waitForTimeout(50);
  assert.equal(choosers.length, 1, "Enter opens the file chooser");
  await choosers.shift().setFiles(file);
  assert.ok((await pageOutcome(page, runs)).report.equals(expected));
});

// A generated project of 150 sites (about 300,000 records, 6,000 lines of
// report), made once.
let bigProject = null;
function big() {
  if (bigProject) return bigProject;
  const file = path.join(scratch, "big.grl");
  const made = spawnSync("python3", [path.join(source, "bench/make_project.py"), "--sites", "150",
                                     file]);
  assert.equal(made.status, 0, String(made.stderr));
  bigProject = file;
  return file;
}

// The names of the report's lines, as the table shows them.
function reportNames(report) {
  return report.toString("utf8").split(/\r?\n/).slice(2).filter((line) => line !== "")
    .map((line) => line.split(",")[0].trim());
}

test("a long report shows its first 5,000 lines in order; the next report, its own only", async () => {
  await page.check('input[name="separator"][value="comma"]');
  const tableNames = () => page.$$eval("#report tbody tr", (rows) =>
    rows.map((row) => row.cells[0].textContent));
  const names = reportNames(batchOutcome(big(), "comma").report);
  assert.ok(names.length > 5000, `${names.length} lines`);
  const shown = await runInPage(page, big());
  assert.ok(shown.report.equals(batchOutcome(big(), "comma").report));
  await page.waitForFunction(() => document.querySelectorAll("#report tbody tr").length >= 5000);
  assert.deepEqual(await tableNames(), names.slice(0, 5000));
  assert.match(await page.textContent("#shown"), /^The first 5,000 lines are shown/);

  // A small report that comes while the long one's lines are still being added.
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  await page.setInputFiles("#file-input", big());
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs);
  const small = path.join(source, "examples/campus.grl");
  await runInPage(page, small);
  await page.waitForTimeout(1500);
  assert.deepEqual(await tableNames(), reportNames(batchOutcome(small, "comma").report));
});

test("Stop during a long run leaves no report, and the page goes on working", async () => {
  await page.setInputFiles("#file-input", big());
  // Stop is clicked in the page the moment the run says which node it is at,
  // as a user's click would land: a run this fast can end while a click from
  // outside is still waiting for the button to be still.
  const stopShown = await page.evaluate(() => new Promise((resolve, reject) => {
    const status = document.getElementById("status");
    const stop = document.getElementById("stop");
    let timer = 0;
    const observer = new MutationObserver(() => check());
    function check() {
      if (!/now processing node #\d+ of \d+/.test(status.textContent)) return;
      observer.disconnect();
      clearTimeout(timer);
      const shown = stop.offsetParent !== null;
      if (shown) stop.click();
      resolve(shown);
    }
    timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error("no node was being processed within 120 s"));
    }, 120000);
    observer.observe(status, { childList: true, characterData: true, subtree: true });
    check();
  }));
  assert.equal(stopShown, true);
  assert.equal(await page.textContent("#status"), "Stopped: no report.");
  // No report comes later either.
  await page.waitForTimeout(1000);
  for (const part of ["#save", "#report", "#error", "#stop"]) {
    assert.equal(await page.isVisible(part), false, part);
  }
  const file = path.join(source, "tests/e2e/fixtures/copies_example.grl");
  const shown = await runInPage(page, file);
  assert.ok(shown.report.equals(batchOutcome(file, "comma").report));
});

test("the page asks for its own files only, and cannot reach another origin", async () => {
  const blocked = await page.evaluate(async (url) => {
    const violation = new Promise((resolve) => {
      document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective),
                                { once: true });
    });
    try {
      await fetch(url);
      return "fetched";
    } catch {
      return await violation;
    }
  }, stranger.origin + "/page.js");
  assert.equal(blocked, "connect-src");
  assert.deepEqual(stranger.requests, []);
  // Besides the page's files, the saved reports (blob: addresses of the page)
  // and the attempt above, refused, if the browser counts it at all.
  const foreign = asked.filter((url) => !url.startsWith(server.origin + "/") &&
                                        !url.startsWith("blob:" + server.origin + "/"));
  for (const url of foreign) assert.equal(url, stranger.origin + "/page.js");
  for (const request of server.requests) assert.ok(kPageFiles.includes(request), request);
});
