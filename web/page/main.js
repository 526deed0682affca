// The page: drop or pick an archive, see its directory at once, filter and
// choose, save into a folder or as a zip, or patch it with dropped files.
// Every word comes from the message catalog through the worker, which
// holds the engine; the page itself never reads an archive.
import {
  Virtualizer,
  elementScroll,
  observeElementOffset,
  observeElementRect,
} from "@tanstack/virtual-core";
import { createGallery } from "./gallery.js";
import { createPreview } from "./preview.js";

const $ = (id) => document.getElementById(id);
const language = (navigator.language || "").toLowerCase().startsWith("ja") ? "ja" : "en";
// The list's rows are as tall as the stylesheet makes them: one line on a
// wide screen; on a narrow one the size goes under the name and a note on
// a line of its own.
const narrow = window.matchMedia("(max-width: 40rem)");
const rowHeight = 28;
const lineHeight = 20;
function rowHeightOf(index) {
  if (!narrow.matches) return rowHeight;
  return rowHeight + lineHeight + (noteOf(state.entries[index]) ? lineHeight : 0);
}
const magic = "Pandora.box\0";
const codePageNames = {
  932: "932 Shift-JIS",
  936: "936 GBK",
  949: "949 UHC",
  950: "950 Big5",
  1252: "1252",
  65001: "65001 UTF-8",
};

// The page's state: the open archive's directory, which entries the filter
// shows, which are chosen, and the files dropped for a patch.
const state = {
  messages: {},
  archive: null,
  entries: [],
  shown: [],
  chosen: new Uint8Array(0),
  shownMask: new Uint8Array(0),
  sameFile: new Map(),  // entry index -> the other entries of its file name
  overFill: new Set(),  // entries a save refuses: the 0xFF they lack passes the bound
  maxFill: 0,
  patchFiles: [],
  running: false,
};

// Marks for the tests and the benchmark: what the page is doing, and when
// the list appeared after a drop.
const marks = { dropAt: 0, listShownAt: 0, runStartedAt: 0, runEndedAt: 0, progress: 0, held: null, download: null };
window.pbxPage = { marks, state };
function setStatus(status) {
  document.body.dataset.state = status;
}

// ---- Words ----

function fill(text, args = {}) {
  return text.replace(/\{([a-z_]+)\}/g, (whole, name) => (name in args ? String(args[name]) : whole));
}
function t(key, args) {
  const text = state.messages[key];
  return text === undefined ? key : fill(text, args);
}
function applyWords() {
  document.documentElement.lang = language;
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = t(element.dataset.text);
}
const MiB = 1048576;
const mib = (bytes) => (bytes / MiB).toFixed(1);
const grouped = (n) => n.toLocaleString(language === "ja" ? "ja-JP" : "en-US");
function duration(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const mm = String(Math.floor(s / 60) % 60).padStart(2, "0");
  const ss = String(s % 60).padStart(2, "0");
  return s >= 3600 ? `${Math.floor(s / 3600)}:${mm}:${ss}` : `${Math.floor(s / 60)}:${ss}`;
}
const entryLabel = (number, name) => t("kEntryLabel", { number, name });

// ---- The worker: one request at a time, answered by the op it names ----

const worker = new Worker("worker.js", { type: "module" });
const answers = { init: "ready", language: "ready", open: "opened", match: "matched", existing: "existing",
  saveToFolder: "finished", saveZip: "finished", saveOne: "finished", patch: "patched",
  checkPatch: "patchChecked" };
const pending = new Map();
const listeners = { progress: showProgress };

// Every request carries the fill bound the page shows, which the worker
// keeps for the saves and patches it runs.
function call(op, data = {}, transfer = []) {
  return new Promise((resolve, reject) => {
    pending.set(answers[op], { resolve, reject, op });
    worker.postMessage({ op, maxFill: state.maxFill, ...data }, transfer);
  });
}
worker.onmessage = ({ data }) => {
  if (listeners[data.op]) return listeners[data.op](data);
  if (data.op === "error") {
    for (const [answer, waiter] of pending)
      if (waiter.op === data.during) {
        pending.delete(answer);
        waiter.reject(data.error);
      }
    return;
  }
  const waiter = pending.get(data.op);
  if (waiter) {
    pending.delete(data.op);
    waiter.resolve(data);
  }
};

function showProblem(text) {
  const problem = $("problem");
  problem.textContent = text;
  problem.hidden = !text;
}

// ---- Opening ----

// A file given before the engine has started waits for it: the code-page
// menu is filled only then.
async function openArchive(file) {
  setStatus("opening");
  try {
    await engineReady;
  } catch {
    return;  // start() has said why
  }
  showProblem("");
  $("summary").hidden = true;
  try {
    const opened = await call("open", { file, codePage: Number($("code-page").value) });
    forgetPatch();
    state.lastFile = file;
    showArchive(opened);
    requestAnimationFrame(() => {
      marks.listShownAt = performance.now();
      setStatus("opened");
    });
  } catch (error) {
    // The archive shown, if any, stays: the worker keeps it open.
    showProblem(`${file.name}: ${error.message}`);
    setStatus("failed");
  }
}

function showArchive({ archive, damage, entries }) {
  state.archive = archive;
  state.entries = entries;
  state.chosen = new Uint8Array(entries.length).fill(1);
  state.shown = entries.map((e, i) => i);
  state.shownMask = new Uint8Array(entries.length).fill(1);
  state.sameFile = sameFileNames(entries);
  state.overFill = new Set();
  $("includes").value = "";
  $("excludes").value = "";
  $("archive-title").textContent = t("kPageArchiveTitle", {
    name: archive.name, count: grouped(archive.count), mib: mib(archive.size) });
  $("damage").hidden = !damage;
  $("damage").textContent = damage ? damage.message : "";
  $("archive").hidden = false;
  document.body.dataset.hasArchive = "";
  state.selected = -1;
  preview.reset();
  gallery.reset();
  list.setCount(state.shown.length);
  showCounts();
  if (state.view === "gallery") gallery.show();
}

// ---- The list: only the rows in view are in the document ----

class EntryList {
  constructor(scroller, space) {
    this.scroller = scroller;
    this.space = space;
    this.rows = new Map();
    this.virtualizer = new Virtualizer({
      count: 0,
      getScrollElement: () => scroller,
      estimateSize: (position) => rowHeightOf(state.shown[position]),
      scrollMargin: rowHeight,  // the column heads above the rows
      overscan: 8,
      observeElementRect,
      observeElementOffset,
      scrollToFn: elementScroll,
      onChange: () => this.render(),
    });
    this.virtualizer._didMount();
    this.active = 0;  // the row the keyboard is on, by its position in the list
    this.focusWanted = null;
    narrow.addEventListener("change", () => {
      this.virtualizer.measure();
      this.refresh();
    });
  }
  setCount(count) {
    this.virtualizer.setOptions({ ...this.virtualizer.options, count });
    this.virtualizer._willUpdate();
    this.virtualizer.measure();
    this.scroller.scrollTop = 0;
    this.active = 0;
    this.refresh();
  }
  // Rebuilds the rows in view, as after a change of the choice.
  refresh() {
    for (const row of this.rows.values()) row.remove();
    this.rows.clear();
    this.render();
  }
  render() {
    this.space.style.height = `${this.virtualizer.getTotalSize() - rowHeight}px`;
    const wanted = new Map();
    for (const item of this.virtualizer.getVirtualItems()) {
      const row = this.rows.get(item.index) || rowOf(state.shown[item.index], item.index === this.active);
      row.style.transform = `translateY(${item.start - rowHeight}px)`;
      row.style.height = `${item.size}px`;
      row.dataset.position = item.index;
      wanted.set(item.index, row);
      if (!row.isConnected) this.space.append(row);
    }
    for (const [index, row] of this.rows) if (!wanted.has(index)) row.remove();
    this.rows = wanted;
    if (this.focusWanted && this.rows.has(this.active)) {
      this.rows.get(this.active).querySelector(this.focusWanted).focus({ preventScroll: true });
      this.focusWanted = null;
    }
  }
  // The keyboard's row: its two controls are the list's only Tab stops.
  moveTo(position, control) {
    const last = state.shown.length - 1;
    if (last < 0) return;
    const target = Math.max(0, Math.min(last, position));
    this.rows.get(this.active)?.querySelectorAll("input, button").forEach((c) => { c.tabIndex = -1; });
    this.active = target;
    this.rows.get(target)?.querySelectorAll("input, button").forEach((c) => { c.tabIndex = 0; });
    this.focusWanted = control;
    this.virtualizer.scrollToIndex(target);
    this.render();
  }
  get pageRows() {
    return Math.max(1, Math.floor(this.scroller.clientHeight / rowHeight) - 1);
  }
}

// Entries whose names decode to one file name (bad\x80.txt and
// bad\xFD.txt both to bad\uFFFD.txt): index -> the indices of the others.
function sameFileNames(entries) {
  const byPath = new Map();
  entries.forEach((entry, i) => {
    if (!entry.path) return;
    const key = entry.path.normalize("NFC");
    if (!byPath.has(key)) byPath.set(key, []);
    byPath.get(key).push(i);
  });
  const same = new Map();
  for (const group of byPath.values())
    if (group.length > 1) for (const i of group) same.set(i, group.filter((j) => j !== i));
  return same;
}

function noteOf(entry) {
  if (entry.refused) return entry.refused.message;
  const others = state.sameFile.get(entry.number - 1);
  if (others) return t("kPageSameFileName", { number: others.map((i) => i + 1).join(", ") });
  if (state.overFill.has(entry.number - 1))
    return t("kPageOverFill", { number: grouped(entry.missing), bound: mib(state.maxFill) });
  if (entry.missing) return t("kPageMissingMark", { number: grouped(entry.missing) });
  return "";
}

// A row: a box that chooses the entry (named after it for screen readers),
// its number, its name as a button that saves it alone (or plain text when
// the name is refused), its size and a note.
function rowOf(index, active) {
  const entry = state.entries[index];
  const row = document.createElement("div");
  row.className = state.chosen[index] ? "row chosen" : "row";
  if (index === state.selected) row.classList.add("selected");
  row.dataset.index = index;
  const box = document.createElement("input");
  box.type = "checkbox";
  box.checked = state.chosen[index] === 1;
  box.setAttribute("aria-label", entryLabel(entry.number, entry.name));
  box.disabled = state.running;
  const cells = [box];
  for (const [kind, text] of [["number", entry.number], ["name", entry.name],
    ["size", grouped(entry.size)], ["note", noteOf(entry)]]) {
    const cell = document.createElement(kind === "name" && entry.path ? "button" : "span");
    cell.className = kind;
    cell.textContent = text;
    cell.title = text;
    cells.push(cell);
  }
  if (entry.path) cells[2].type = "button";
  else cells[2].classList.add("refused");
  row.append(...cells);
  for (const control of row.querySelectorAll("input, button")) control.tabIndex = active ? 0 : -1;
  return row;
}

const list = new EntryList($("list"), $("list-space"));

function setChosen(row, value) {
  state.chosen[Number(row.dataset.index)] = value ? 1 : 0;
  row.querySelector("input").checked = value;
  row.classList.toggle("chosen", value);
  showCounts();
}

$("list-space").addEventListener("click", (event) => {
  const row = event.target.closest(".row");
  if (!row) return;
  if (state.running) {
    event.preventDefault();  // the choice of a run that goes stays as it was
    return;
  }
  const index = Number(row.dataset.index);
  if (event.target.type === "checkbox") setChosen(row, event.target.checked);
  else if (event.target.classList.contains("name") && state.entries[index].path) saveOne(state.entries[index]);
  else if (!event.target.closest("input, button")) list.moveTo(Number(row.dataset.position), "input");
});

// The list from the keyboard: the arrows, Home, End and the page keys move
// between rows (keeping to the box or the name), Space chooses, Enter saves.
const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: "page", PageUp: "-page", Home: "first", End: "last" };
$("list-space").addEventListener("keydown", (event) => {
  const row = event.target.closest(".row");
  if (!row || event.altKey || event.ctrlKey || event.metaKey) return;
  const position = Number(row.dataset.position);
  const control = event.target.type === "checkbox" ? "input" : ".name";
  const move = moves[event.key];
  if (move !== undefined) {
    event.preventDefault();
    const to = { page: position + list.pageRows, "-page": position - list.pageRows, first: 0,
      last: state.shown.length - 1 }[move] ?? position + move;
    list.moveTo(to, control);
  } else if (event.key === " " && event.target.type !== "checkbox") {
    event.preventDefault();  // a name button would otherwise save
    if (!state.running) setChosen(row, state.chosen[Number(row.dataset.index)] !== 1);
  } else if (event.key === "Enter" && event.target.type === "checkbox") {
    event.preventDefault();
    const entry = state.entries[Number(row.dataset.index)];
    if (!state.running && entry.path) saveOne(entry);
  }
});
$("list-space").addEventListener("keyup", (event) => {
  if (event.key === " " && event.target.classList.contains("name")) event.preventDefault();
});
$("list-space").addEventListener("focusin", (event) => {
  const row = event.target.closest(".row");
  if (!row) return;
  const position = Number(row.dataset.position);
  if (position !== list.active) list.moveTo(position, null);
  selectEntry(Number(row.dataset.index));
});

// ---- The selected entry's preview, and the gallery of pictures ----

function selectEntry(index) {
  if (index === state.selected) return;
  state.selected = index;
  for (const row of document.querySelectorAll("#list-space .row"))
    row.classList.toggle("selected", Number(row.dataset.index) === index);
  preview.select(index);
}

const preview = createPreview({ $, t, state, worker, marks, duration, grouped, mib });
const gallery = createGallery({ $, t, state, worker, grouped, entryLabel,
  onOpen: selectEntry,
  onChoose: (index, value) => {
    state.chosen[index] = value ? 1 : 0;
    list.refresh();
    showCounts();
  } });
listeners.previewBytes = preview.bytesArrived;
listeners.thumb = gallery.thumbArrived;
listeners.picturesFound = gallery.picturesFound;
window.pbxPage.gallery = gallery;

function showView(view) {
  state.view = view;
  $("view-list").setAttribute("aria-pressed", String(view === "list"));
  $("view-gallery").setAttribute("aria-pressed", String(view === "gallery"));
  $("list").hidden = view !== "list";
  $("list-keys").hidden = view !== "list";
  if (view === "gallery") gallery.show();
  else gallery.hide();
}
$("view-list").onclick = () => showView("list");
$("view-gallery").onclick = () => showView("gallery");

// The entries that a save of those chosen would refuse, as the engine
// does: in order, each one whose 0xFF would take the run's fill past the
// bound, while those filled within it count towards it.
function markOverFill() {
  const over = new Set();
  let filled = 0;
  for (const number of savedNumbers()) {
    const { missing } = state.entries[number - 1];
    if (!missing || !state.entries[number - 1].path) continue;
    if (filled + missing > state.maxFill) over.add(number - 1);
    else filled += missing;
  }
  const changed = over.size !== state.overFill.size || [...over].some((i) => !state.overFill.has(i));
  state.overFill = over;
  if (changed) list.refresh();
}

// What a save writes is what is both shown and chosen; the counter says
// how many before the run, and with none there is nothing to start.
function showCounts() {
  let chosen = 0;
  for (const c of state.chosen) chosen += c;
  const saving = savedNumbers().length;
  markOverFill();
  $("counts").textContent = t("kPageCounts", {
    shown: grouped(state.shown.length), chosen: grouped(chosen), saving: grouped(saving) });
  enableControls();
}

// ---- Filter and choice ----

// Patterns split at spaces; one in quotes keeps its spaces.
const patternsOf = (text) =>
  (text.match(/"[^"]*"|[^\s"]+/g) || []).map((p) => (p.startsWith('"') ? p.slice(1, -1) : p)).filter(Boolean);
let filterTimer = 0;
function filterSoon() {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(applyFilter, 120);
}
async function applyFilter() {
  const includes = patternsOf($("includes").value);
  const excludes = patternsOf($("excludes").value);
  const { mask } = await call("match", { includes, excludes });
  state.shown = [];
  state.shownMask = mask;
  mask.forEach((m, i) => m && state.shown.push(i));
  list.setCount(state.shown.length);
  gallery.layOut();
  showCounts();
}
$("includes").addEventListener("input", filterSoon);
$("excludes").addEventListener("input", filterSoon);

function choose(indices, value) {
  for (const i of indices) state.chosen[i] = value;
  list.refresh();
  gallery.refresh();
  showCounts();
}
$("choose-all").onclick = () => choose(state.entries.keys(), 1);
$("choose-none").onclick = () => choose(state.entries.keys(), 0);
$("choose-shown").onclick = () => {
  state.chosen.fill(0);
  choose(state.shown, 1);
};

function savedNumbers() {
  const numbers = [];
  state.chosen.forEach((c, i) => c && state.shownMask[i] && numbers.push(i + 1));
  return numbers;
}

// Of entries that make one file name, the later replaces the earlier, as
// pbx writes them; a zip holds one entry of a name, so there the earlier
// are left out. Either way a warning names both.
function sameFilePlan(numbers, { keepEarlier }) {
  const saved = new Set(numbers);
  const warnings = [];
  const left = new Set();
  for (const number of numbers) {
    const later = (state.sameFile.get(number - 1) || []).map((i) => i + 1).filter((n) => n > number && saved.has(n));
    if (!later.length) continue;
    const next = later[0];
    warnings.push(t("kWarning", { text: t("kSameNameAsEntry", {
      entry: entryLabel(next, state.entries[next - 1].name), number }) }));
    if (!keepEarlier) left.add(number);
  }
  return { numbers: numbers.filter((n) => !left.has(n)), warnings, left: left.size };
}

// While a run goes, nothing that would start another or change the choice
// can be used.
const runControls = ["save-folder", "save-zip", "choose-all", "choose-none", "choose-shown", "includes",
  "excludes", "code-page", "pick", "pick-button", "patch-pick", "patch-pick-button", "patch-save",
  "patch-forget", "patch-add", "max-fill"];
function enableControls() {
  for (const id of runControls) $(id).disabled = state.running;
  if (!state.running && state.archive && !savedNumbers().length) {
    $("save-folder").disabled = true;
    $("save-zip").disabled = true;
  }
}
function setRunning(running) {
  state.running = running;
  enableControls();
  list.refresh();
  gallery.refresh();
}

// One run at a time, from the click on: the dialogs a run asks first
// (the folder, the file, the question about files there) are its part.
function exclusive(action) {
  return async (...args) => {
    if (state.running) return;
    setRunning(true);
    try {
      await action(...args);
    } finally {
      setRunning(false);
    }
  };
}

// ---- Saving ----

function download({ blob, name }) {
  marks.download = "whole";
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const baseName = (name) => name.replace(/\.[^.]*$/, "") || name;

// Before writing into a folder: one question for the whole run when files
// of the chosen entries' names are there already.
async function askAboutExisting(chosen, folder) {
  const { paths } = await call("existing", { chosen, folder });
  if (!paths.length) return { chosen, skipped: 0 };
  $("existing-text").textContent = t("kPageExisting", { count: grouped(paths.length) });
  const dialog = $("existing");
  dialog.showModal();
  const answer = await new Promise((resolve) =>
    dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true }));
  if (answer === "replace") return { chosen, skipped: 0 };
  if (answer !== "keep") return null;
  const there = new Set(paths);
  const kept = chosen.filter((n) => !there.has(state.entries[n - 1].path));
  return { chosen: kept, skipped: chosen.length - kept.length };
}

const saveToFolder = exclusive(async () => {
  if (!savedNumbers().length) return;
  let folder;
  try {
    folder = await window.showDirectoryPicker({ mode: "readwrite", id: "pbx-output" });
  } catch {
    return;  // the user closed the picker
  }
  const same = sameFilePlan(savedNumbers(), { keepEarlier: true });
  const plan = await askAboutExisting(same.numbers, folder);
  if (plan) await runSaving("saveToFolder", { chosen: plan.chosen, folder }, plan.skipped, same.warnings);
});

// Where a zip or one entry goes: the file the user picks where the
// browser has a save dialog (asked at once, while the click lets it
// open), else a download the service worker streams; only where neither
// can be had, a download of the whole when the run is done. Null when
// the user closed the dialog.
async function savePlace(name) {
  if (window.showSaveFilePicker) {
    try {
      return { saveHandle: await window.showSaveFilePicker({ suggestedName: name }) };
    } catch {
      return null;
    }
  }
  return { port: await downloadPort(name) };
}

// The service worker that runs the page; on a first visit it takes the
// page over a moment after it has started, which is waited for a little.
async function serviceWorkerInCharge(container) {
  if (container.controller) return container.controller;
  const registration = await container.getRegistration().catch(() => null);
  if (!registration) return null;
  await Promise.race([
    new Promise((resolve) => container.addEventListener("controllerchange", resolve, { once: true })),
    new Promise((resolve) => setTimeout(resolve, 3000)),
  ]);
  return container.controller;
}

// A download streamed by the page's own service worker: it is told the
// name and given one end of a channel, then the download is opened at an
// address of the page's own; the worker writes its chunks into the other
// end. Null where no service worker runs the page.
let downloads = 0;
async function downloadPort(name) {
  const container = navigator.serviceWorker;
  const controller = container && (await serviceWorkerInCharge(container));
  if (!controller) return null;
  const id = `${Date.now().toString(36)}-${++downloads}`;
  const channel = new MessageChannel();
  const ready = new Promise((resolve) => {
    const told = ({ data }) => {
      if (!data || data.op !== "downloadReady" || data.id !== id) return;
      container.removeEventListener("message", told);
      resolve();
    };
    container.addEventListener("message", told);
    container.startMessages();
  });
  controller.postMessage({ op: "download", id, name }, [channel.port2]);
  await ready;
  marks.download = "streamed";
  // Opened in a hidden frame: a link with a download attribute would have
  // the browser fetch the address itself, past the service worker, and a
  // plain link would take the page along (WebKit then no longer reads the
  // archive's File). The frame of the download before goes now: runs come
  // one at a time, so that one has ended.
  for (const old of document.querySelectorAll("iframe.download")) old.remove();
  const frame = document.createElement("iframe");
  frame.className = "download";
  frame.hidden = true;
  frame.title = name;
  frame.src = `download/${id}`;
  document.body.append(frame);
  return channel.port1;
}

const saveZip = exclusive(async () => {
  if (!savedNumbers().length) return;
  const name = `${baseName(state.archive.name)}.zip`;
  const same = sameFilePlan(savedNumbers(), { keepEarlier: false });
  const place = await savePlace(name);
  if (!place) return;
  const result = await runSaving("saveZip", { chosen: same.numbers, name, ...place }, same.left, same.warnings);
  if (result && result.file && result.file.blob) download(result.file);
});

const saveOne = exclusive(async (entry) => {
  const name = entry.path.split("/").pop();
  const place = await savePlace(name);
  if (!place) return;
  const result = await runSaving("saveOne", { number: entry.number, name, ...place }, 0);
  if (!result || !result.file) return;
  if (result.file.blob) download(result.file);
  const given = result.file.saved ?? name;
  if (given !== name) $("summary-line").append(document.createElement("br"), t("kPageSavedAs", { name: given }));
});

async function runSaving(op, data, skipped, warnings = []) {
  setStatus("running");
  $("run").hidden = false;
  $("summary").hidden = true;
  $("stop").disabled = false;
  $("stop").textContent = t("kPageStop");
  showProblem("");
  marks.runStartedAt = performance.now();
  try {
    const result = await call(op, data, data.port ? [data.port] : []);
    marks.runEndedAt = performance.now();
    marks.held = result.held;
    showSummary(result, skipped, warnings, data.name);
    setStatus("done");
    return result;
  } catch (error) {
    showProblem(error.message);
    setStatus("failed");
    return null;
  } finally {
    $("run").hidden = true;
  }
}

let progressFrame = 0;
let lastProgress = null;
function showProgress(progress) {
  lastProgress = progress;
  if (!progressFrame) progressFrame = requestAnimationFrame(drawProgress);
}
function drawProgress() {
  progressFrame = 0;
  const p = lastProgress;
  const share = p.totalBytes ? p.bytes / p.totalBytes : p.entries / Math.max(1, p.totalEntries);
  const rate = p.seconds > 0 ? p.bytes / p.seconds : 0;
  const left = rate > 0 ? (p.totalBytes - p.bytes) / rate : 0;
  $("bar").value = share;
  if (p.patching) {
    $("run-line").textContent = t("kPagePatching", { done: mib(p.bytes), size: mib(p.totalBytes), rate: mib(rate) });
    return;
  }
  $("run-line").textContent = t("kPageProgress", {
    entries: grouped(p.entries), total: grouped(p.totalEntries), done: mib(p.bytes), size: mib(p.totalBytes),
    rate: mib(rate), left: t("kTimeLeft", { time: duration(left) }) });
}

// The end of a run: where a stop ended it, on a line of its own, then
// pbx -v's summary, then each warning and failure on a line, and how many
// of the chosen entries a failure left untried.
function showSummary(result, skipped, warnings, name) {
  const { finished, failed, writeFailure, seconds, lastWritten, stopped, notTried, file } = result;
  const tally = (finished && finished.tally) || { written: 0, skipped: 0, failed: 0, filled: 0, bytes: 0 };
  const parts = [];
  if (stopped) {
    parts.push(lastWritten ? t("kStoppedAfter", { entry: entryLabel(lastWritten.number, lastWritten.name) })
      : t("kStoppedBeforeFirst"));
    if (name && !file) parts.push(t("kPageStoppedAbandoned", { name }));
  }
  const stopLine = document.createElement("strong");
  stopLine.className = "stop-line";
  stopLine.textContent = parts.join(language === "ja" ? "。" : "; ");
  const summary = t("kSummary", { written: tally.written, mib: mib(tally.bytes), seconds: seconds.toFixed(1),
    skipped: tally.skipped + skipped, filled: tally.filled, failed: tally.failed + (writeFailure ? 1 : 0) });
  $("summary-line").replaceChildren(...(parts.length ? [stopLine, document.createElement("br")] : []), summary);
  const items = [...warnings];
  items.push(...failed.map((event) => `${entryLabel(event.number, event.name)}: ${event.error.message}`));
  if (writeFailure)
    items.push(`${entryLabel(writeFailure.number, writeFailure.name)}: ${t("kCannotWrite")}: ${writeFailure.error.message}`);
  if (notTried > 0 && !stopped) items.push(t("kPageNotTried", { count: grouped(notTried) }));
  $("failures").replaceChildren(...items.map((text) => {
    const item = document.createElement("li");
    item.textContent = text;
    return item;
  }));
  $("summary").hidden = false;
}

$("save-folder").onclick = saveToFolder;
$("save-zip").onclick = saveZip;
$("stop").onclick = () => {
  worker.postMessage({ op: "stop" });
  $("stop").disabled = true;
  $("stop").textContent = t("kPageStopping");
};

// ---- Patching ----

function entryNamed(name) {
  return state.entries.find((entry) => entry.name === name);
}

function showPatch() {
  const files = state.patchFiles;
  $("patch").hidden = files.length === 0;
  $("patch-title").textContent = t("kPagePatchTitle", { count: files.length });
  $("patch-files").replaceChildren(...files.map((file) => {
    const entry = entryNamed(file.name);
    const item = document.createElement("li");
    item.className = entry ? "replaces" : "new";
    item.textContent = `${file.name}: ${entry ? t("kPageReplacesEntry", { number: entry.number })
      : t("kPageNewEntry")}`;
    return item;
  }));
  $("patch-line").textContent = "";
}

function forgetPatch() {
  state.patchFiles = [];
  showPatch();
}

// A patch is a run as a save is: checked first (a refusal names the file
// and asks nothing), then the dialog, then the patch with its progress
// and a stop.
const savePatched = exclusive(async () => {
  const files = state.patchFiles;
  const add = $("patch-add").checked;
  setStatus("patching");
  $("patch-line").textContent = "";
  const { result: checked } = await call("checkPatch", { files, add });
  if (!checked.ok) {
    $("patch-line").textContent = refusalsOf(checked);
    setStatus("patch-refused");
    return;
  }
  const place = await savePlace(state.archive.name);
  if (!place) {
    setStatus("opened");
    return;  // the user closed the dialog
  }
  $("run").hidden = false;
  $("stop").disabled = false;
  $("stop").textContent = t("kPageStop");
  patchTotal = state.archive.size + files.reduce((sum, file) => sum + file.size, 0);
  try {
    const answer = await call("patch", { files, add, ...place, name: state.archive.name }, place.port ? [place.port] : []);
    const { result } = answer;
    if (answer.stopped) {
      $("patch-line").textContent = t("kPageStoppedUnchanged");
      setStatus("patch-stopped");
    } else if (!result.ok) {
      $("patch-line").textContent = refusalsOf(result);
      setStatus("patch-refused");
    } else {
      if (answer.file) download(answer.file);
      $("patch-line").textContent = t("kPagePatched", { replaced: result.replaced.length, added: result.added.length });
      setStatus("patched");
    }
  } catch (error) {
    $("patch-line").textContent = error.message;
    setStatus("patch-refused");
  } finally {
    $("run").hidden = true;
  }
});

// Every file refused, each on its own, else the one problem.
function refusalsOf(result) {
  if (result.refused && result.refused.length)
    return result.refused.map(({ name, error }) => (error.message.startsWith(name) ? error.message
      : `${name}: ${error.message}`)).join("\n");
  return result.error ? result.error.message : "";
}

let patchTotal = 0;
listeners.patchProgress = ({ bytes, seconds }) => showProgress({
  entries: 0, totalEntries: 0, bytes, totalBytes: Math.max(patchTotal, bytes), seconds, patching: true });

$("patch-save").onclick = savePatched;
$("patch-forget").onclick = forgetPatch;

// ---- Dropping anywhere, or picking ----

async function startsWithMagic(file) {
  const head = new Uint8Array(await file.slice(0, magic.length).arrayBuffer());
  return head.length === magic.length && [...head].every((b, i) => b === magic.charCodeAt(i));
}

// Every file of a dropped folder, however deep; a file is its own list.
async function filesOf(entry) {
  if (entry.isFile) return [await new Promise((resolve, reject) => entry.file(resolve, reject))];
  const reader = entry.createReader();
  const files = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (!batch.length) return files;
    for (const child of batch) files.push(...(await filesOf(child)));
  }
}

// The dropped items are read before the first await: the browser empties
// the DataTransfer once the drop's handler returns. An item whose entry
// cannot be read (WebKit refuses entry.file() for some drops) is taken as
// the plain File it also is; a folder that cannot be read is lost, and said.
async function droppedFiles(transfer) {
  const items = [...transfer.items].filter((item) => item.kind === "file")
    .map((item) => ({ entry: item.webkitGetAsEntry && item.webkitGetAsEntry(), file: item.getAsFile() }));
  if (!items.length) return { files: [...transfer.files], folder: false, unread: 0 };
  const files = [];
  let unread = 0;
  for (const { entry, file } of items) {
    try {
      if (!entry) throw new Error("no entry");
      files.push(...(await filesOf(entry)));
    } catch {
      if (file && !(entry && entry.isDirectory)) files.push(file);
      else unread += 1;
    }
  }
  return { files, folder: items.some(({ entry }) => entry && entry.isDirectory), unread };
}

// Without an open archive, the drop is the archive; with one, a single file
// that is itself an archive replaces it, and anything else is a patch.
async function takeDrop(files, folder) {
  if (!files.length) return;
  if (state.running) {
    showProblem(t("kPageBusy", { name: files[0].name }));
    return;
  }
  if (!state.archive) {
    // Of several files, the archive among them.
    for (const file of files) if (await startsWithMagic(file)) return openArchive(file);
    return openArchive(files[0]);
  }
  if (!folder && files.length === 1 && (await startsWithMagic(files[0]))) return openArchive(files[0]);
  state.patchFiles = files;
  showPatch();
  $("patch").scrollIntoView({ block: "nearest" });  // below the list, often out of view
}

let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  event.preventDefault();
  dragDepth += 1;
  $("drop-veil").hidden = false;
});
document.addEventListener("dragleave", () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (!dragDepth) $("drop-veil").hidden = true;
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  marks.dropAt = performance.now();
  dragDepth = 0;
  $("drop-veil").hidden = true;
  const { files, folder, unread } = await droppedFiles(event.dataTransfer);
  if (unread && !files.length) {
    showProblem(t("kPageDropUnread"));
    setStatus("failed");
    return;
  }
  await takeDrop(files, folder);
});
$("pick-button").onclick = () => $("pick").click();
$("patch-pick-button").onclick = () => $("patch-pick").click();
$("patch-pick").addEventListener("change", (event) => {
  const files = [...event.target.files];
  event.target.value = "";
  if (!files.length || state.running) return;
  state.patchFiles = files;
  showPatch();
  $("patch-save").focus();  // and into view
});
$("pick").addEventListener("change", async (event) => {
  marks.dropAt = performance.now();
  const [file] = event.target.files;
  event.target.value = "";
  if (!file) return;
  if (state.running) showProblem(t("kPageBusy", { name: file.name }));
  else await openArchive(file);
});
// More 0xFF may be allowed, as pbx's --max-fill allows it: the Notes and
// the next save or patch follow at once.
$("max-fill").addEventListener("change", () => {
  const mibs = Number($("max-fill").value);
  if (!Number.isFinite(mibs) || mibs < 0) {
    $("max-fill").value = String(state.maxFill / MiB);
    return;
  }
  state.maxFill = Math.round(mibs * MiB);
  if (!state.archive) return;
  markOverFill();
  list.refresh();  // the Notes name the bound
});

$("code-page").addEventListener("change", () => {
  if (state.lastFile) openArchive(state.lastFile);
});

// ---- Start ----

async function start() {
  setStatus("loading");
  const { messages, codePages, maxFill } = await call("init", { language });
  state.messages = messages;
  state.maxFill = maxFill;
  $("max-fill").value = String(maxFill / MiB);
  applyWords();
  $("code-page").replaceChildren(...codePages.map((cp) => new Option(codePageNames[cp] || String(cp), cp)));
  $("save-folder").hidden = !window.showDirectoryPicker;
  if (document.body.dataset.state === "loading") setStatus("ready");
}

// The installed page opens the archive the system hands it (a double click
// on a .pbx, "Open with"): the manifest names it the handler of .pbx files.
if ("launchQueue" in window) {
  window.launchQueue.setConsumer(async ({ files }) => {
    if (!files || !files.length) return;
    marks.dropAt = performance.now();
    const file = await files[0].getFile();
    if (state.running) showProblem(t("kPageBusy", { name: file.name }));
    else await openArchive(file);
  });
}

if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
const engineReady = start();
engineReady.catch((error) => {
  showProblem(String((error && error.message) || error));
  setStatus("failed");
});
