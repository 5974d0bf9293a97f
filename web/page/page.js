// The page: a file in, the report run in a worker, the report shown and saved.
// Every rule of the report is the program's (configreport.wasm); this file
// only shows what the run returns.
"use strict";

// Rows shown in the page; the saved report always holds every row.
const kShownRows = 5000;
// Rows put in the table at once, so that the first ones show without waiting
// for the layout of thousands; the others follow in steps of kRowsAStep, each
// short enough to keep the page responsive.
const kFirstRows = 200;
const kRowsAStep = 250;

const $ = (id) => document.getElementById(id);
const dropZone = $("drop-zone");
const fileInput = $("file-input");
const statusLine = $("status");
const stopButton = $("stop");
const errorBox = $("error");
const warningsBox = $("warnings");
const countsLine = $("counts");
const saveButton = $("save");
const explainButton = $("explain");
const explanationBox = $("explanation");
const shownNote = $("shown");
const table = $("report");

let worker = null;
let current = null; // the File last chosen
let saved = null; // {blob, fileName} of the report shown
let filling = 0; // the table's filling; a cleared table or a new report ends the one before

function startWorker() {
  try {
    worker = new Worker("worker.js");
  } catch (error) {
    // Chromium starts no worker for a page opened as a file.
    showError("The page cannot start its worker (" + error.message + "). Open it from a web " +
              "server, e.g. python3 -m http.server in its folder, not as a file.");
    $("choose").disabled = true;
    return;
  }
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    finishRun();
    showError("The page could not run the report: " + (event.message || "the worker failed"));
    countRun();
  };
}

function separatorIsTab() {
  return document.querySelector('input[name="separator"]:checked').value === "tab";
}

// "campus.grl" -> "campus-report.csv"; "site.drawio.png" -> "site-report.txt" with Tab.
function reportFileName(name, tab) {
  let stem = name.replace(/\.[^.]*$/, "");
  stem = stem.replace(/\.drawio$/i, "");
  return (stem || "report") + "-report" + (tab ? ".txt" : ".csv");
}

function clearReport() {
  errorBox.hidden = true;
  errorBox.textContent = "";
  warningsBox.hidden = true;
  $("warning-list").replaceChildren();
  countsLine.hidden = true;
  saveButton.hidden = true;
  explainButton.hidden = true;
  explanationBox.hidden = true;
  explanationBox.textContent = "";
  shownNote.hidden = true;
  table.hidden = true;
  table.tBodies[0].replaceChildren();
  filling += 1;
  saved = null;
}

function showError(message) {
  errorBox.textContent = message;
  errorBox.hidden = false;
  statusLine.textContent = "No report.";
}

function finishRun() {
  explainButton.disabled = false;
  stopButton.hidden = true;
  document.body.removeAttribute("aria-busy");
}

// Counts the runs that ended in a report or a message (for the page's tests).
function countRun() {
  document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
}

function run() {
  if (!current) return;
  clearReport();
  statusLine.textContent = "Reading " + current.name + "…";
  stopButton.hidden = false;
  document.body.setAttribute("aria-busy", "true");
  // The worker reads the file itself, again for a run with the other separator.
  worker.postMessage({ name: current.name, file: current, tab: separatorIsTab() });
}

// The table's lines from..to of the report's rows.
function tableLines(rows, from, to) {
  const lines = document.createDocumentFragment();
  for (let index = from; index < to; ++index) {
    const [level, name, ...rest] = rows[index];
    const line = document.createElement("tr");
    if (level === 1 && index > 0) line.className = "tree-start";
    const nameCell = document.createElement("td");
    nameCell.className = "name";
    nameCell.textContent = name;
    nameCell.style.paddingLeft = 0.6 + 1.5 * (level - 1) + "em";
    line.append(nameCell);
    rest.forEach((value, column) => {
      const cell = document.createElement("td");
      cell.textContent = String(value);
      if (column >= 3) cell.className = "quantity";
      line.append(cell);
    });
    lines.append(line);
  }
  return lines;
}

// The first lines now, the others of those shown in steps after.
function fillTable(rows) {
  const end = Math.min(rows.length, kShownRows);
  let done = Math.min(end, kFirstRows);
  table.tBodies[0].replaceChildren(tableLines(rows, 0, done));
  const mine = ++filling;
  const step = () => {
    if (mine !== filling || done >= end) return;
    const next = Math.min(end, done + kRowsAStep);
    table.tBodies[0].append(tableLines(rows, done, next));
    done = next;
    setTimeout(step, 0);
  };
  setTimeout(step, 0);
}

function showReport(outcome, report) {
  const tab = separatorIsTab();
  saved = {
    blob: new Blob([report], { type: tab ? "text/plain" : "text/csv" }),
    fileName: reportFileName(current.name, tab),
  };
  const warnings = outcome.warnings || [];
  if (warnings.length > 0) {
    const list = $("warning-list");
    for (const warning of warnings) {
      const item = document.createElement("li");
      item.textContent = warning;
      list.append(item);
    }
    warningsBox.hidden = false;
  }
  const rows = outcome.rows;
  const number = (n) => n.toLocaleString("en-US");
  countsLine.textContent =
    number(outcome.items) + (outcome.items === 1 ? " item" : " items") + " in " +
    number(outcome.configurations) +
    (outcome.configurations === 1 ? " distinct configuration" : " distinct configurations") +
    "; " + number(rows.length) + (rows.length === 1 ? " line" : " lines") + " in the report.";
  countsLine.hidden = false;
  fillTable(rows);
  table.hidden = false;
  if (rows.length > kShownRows) {
    shownNote.textContent = "The first " + number(kShownRows) + " lines are shown; the saved report holds all " +
      number(rows.length) + ".";
    shownNote.hidden = false;
  }
  saveButton.hidden = false;
  explainButton.hidden = false;
  statusLine.textContent = "Report of " + current.name + " (" + (tab ? "Tab" : "Comma") + ").";
}

function onWorkerMessage(message) {
  if (message.kind === "status") {
    statusLine.textContent = message.text;
    return;
  }
  if (message.kind === "explanation") {
    const { lines, error } = message.explanation;
    explanationBox.textContent = error ? error : lines.join("\n");
    explanationBox.hidden = false;
    explainButton.disabled = false;
    countRun();
    return;
  }
  finishRun();
  const outcome = message.kind === "outcome" ? JSON.parse(message.text) : null;
  if (outcome && outcome.report) {
    showReport(outcome, message.report);
    // Once the report's first lines are painted: a task after the next frame's rendering.
    requestAnimationFrame(() => setTimeout(() => performance.measure("report", "file-chosen"), 0));
  } else {
    showError(outcome ? outcome.error : message.message);
  }
  if (message.fatal) {
    worker.terminate();
    startWorker();
  }
  countRun();
}

function choose(file) {
  if (!file) return;
  // The time from a file chosen to its report shown, for the browser's tools
  // and the benchmark: performance.measure("report").
  performance.mark("file-chosen");
  if (stopButton.hidden === false) stop("");
  current = file;
  run();
}

// Stop ends the run at once without a report, as the window's Stop ends the
// program: the worker is ended, and a new one waits for the next file.
function stop(text) {
  worker.terminate();
  startWorker();
  finishRun();
  clearReport();
  statusLine.textContent = text;
}

stopButton.addEventListener("click", () => stop("Stopped: no report."));
$("choose").addEventListener("click", () => fileInput.click());
fileInput.addEventListener("change", () => {
  choose(fileInput.files[0]);
  fileInput.value = "";
});
for (const radio of document.querySelectorAll('input[name="separator"]')) {
  radio.addEventListener("change", () => {
    if (current && stopButton.hidden) run();
  });
}
// How each shape of the drawing was read, as configreport-cli --explain prints it.
explainButton.addEventListener("click", () => {
  if (!current) return;
  explainButton.disabled = true;
  worker.postMessage({ name: current.name, file: current, explain: true });
});
saveButton.addEventListener("click", () => {
  if (!saved) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(saved.blob);
  link.download = saved.fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
});
dropZone.addEventListener("dragover", (event) => {
  event.preventDefault();
  dropZone.classList.add("over");
});
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
dropZone.addEventListener("drop", (event) => {
  event.preventDefault();
  dropZone.classList.remove("over");
  choose(event.dataTransfer.files[0]);
});
// A file dropped beside the zone is not opened by the browser either.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

startWorker();
