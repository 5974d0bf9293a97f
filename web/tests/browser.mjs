// Debian's chromium (or the one that CRG_CHROMIUM names), headless, driven by
// playwright-core, which brings no browser of its own.
import { chromium } from "playwright-core";
import { accessSync, constants } from "node:fs";
import path from "node:path";

function chromiumOnPath() {
  if (process.env.CRG_CHROMIUM) return process.env.CRG_CHROMIUM;
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder, "chromium");
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error("chromium is not on PATH (scripts/install-deps --web installs it)");
}

// The browser, with nothing of its own talking to the network. (Playwright
// passes --no-sandbox, which Chromium needs as root.)
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumOnPath(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// Chooses `file` in the page's file chooser and waits for the run to end;
// returns {report: Buffer|null, error: string|null} as the page shows them.
export async function runInPage(page, file) {
  // A run that a change of separator started ends first.
  await page.waitForFunction(() => !document.body.hasAttribute("aria-busy"), null,
                             { timeout: 600000 });
  const runs = Number(await page.evaluate(() => document.body.dataset.runs || 0));
  await page.setInputFiles("#file-input", file);
  return pageOutcome(page, runs);
}

// Waits for the run after `runs` finished runs to end; reads what it left.
export async function pageOutcome(page, runs) {
  await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before, runs,
                             { timeout: 600000 });
  if (await page.isVisible("#error")) {
    return { report: null, error: await page.textContent("#error") };
  }
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  const { readFile } = await import("node:fs/promises");
  const report = await readFile(await download.path());
  return { report, error: null, fileName: download.suggestedFilename() };
}
