// The picture of the page in the README: the report of examples/campus.grl.
//
//   node web/tests/screenshot.mjs PAGE-FOLDER OUT.png
import path from "node:path";
import { fileURLToPath } from "node:url";

import { launchBrowser, runInPage } from "./browser.mjs";
import { servePage } from "./page_server.mjs";

const [folder, out] = process.argv.slice(2);
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const server = await servePage(folder);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
  await page.goto(server.origin + "/");
  await runInPage(page, path.join(source, "examples/campus.grl"));
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  await server.close();
}
