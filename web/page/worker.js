// The page's worker: it holds the engine and the open archive, reads the
// dropped File in slices (never whole), steps the extraction one entry at a
// time and, between steps, writes that entry where the page asked: into a
// folder, into a zip, or as one download. The engine's sink is synchronous
// and the browser's writers are not, so each entry is gathered in one
// reused buffer during its step and written out before the next step.
import { loadEngine, readWindow } from "./engine.js";
import { Zip, ZipPassThrough } from "fflate";
import { previewHandlers } from "./preview-worker.js";

let engine = null;
let archive = null;
let entries = [];
let openFile = null;
let currentRun = null;
let stopAsked = false;

const post = (message, transfer) => self.postMessage(message, transfer || []);

// The browser's refusals by their names, as the catalog words them: its
// own message is English whatever the page's language.
const browserCauses = {
  QuotaExceededError: "kPageStorageFull",
  NotFoundError: "kPageNotFound",
  TypeMismatchError: "kPageWrongKind",
  NoModificationAllowedError: "kPageLocked",
  InvalidModificationError: "kPageChangedMeanwhile",
  InvalidStateError: "kPageChangedMeanwhile",
  NotAllowedError: "kPageNotAllowed",
  SecurityError: "kPageNotAllowed",
};

// Every failure the page shows is a catalog key with its arguments.
function errorOf(e) {
  if (e && e.key) return { key: e.key, args: e.args || {}, message: e.message };
  if (e instanceof DOMException && engine) {
    const key = browserCauses[e.name] || "kPageBrowserRefused";
    const args = { name: e.name };
    return { key, args, message: engine.format(key, args) };
  }
  return { key: null, args: {}, message: String((e && e.message) || e) };
}

// A run whose writes end at once (a zip) would never let the worker's
// messages in, a stop above all: between steps it gives the event loop a
// turn, at most every few milliseconds so that small entries stay fast.
const turns = new MessageChannel();
let lastTurn = 0;
function letMessagesIn() {
  if (performance.now() - lastTurn < 15) return null;
  return new Promise((resolve) => {
    turns.port1.onmessage = () => {
      lastTurn = performance.now();
      resolve();
    };
    turns.port2.postMessage(0);
  });
}

// ---- One growing buffer for the entry being stepped ----

class EntryBuffer {
  constructor() {
    this.bytes = new Uint8Array(1 << 20);
    this.length = 0;
  }
  reset() {
    this.length = 0;
  }
  append(view) {
    const needed = this.length + view.length;
    if (needed > this.bytes.length) {
      const grown = new Uint8Array(Math.max(needed, this.bytes.length * 2));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.bytes.set(view, this.length);
    this.length = needed;
  }
  view() {
    return this.bytes.subarray(0, this.length);
  }
}

// A sink that keeps the files the engine creates during one step, each as
// its path and its bytes, for the writer to take after the step. Entries
// are written one per step, so one file at a time is open.
class GatheringSink {
  constructor() {
    this.buffer = new EntryBuffer();
    this.done = [];
    this.nextId = 1;
    this.path = null;
  }
  create(path) {
    this.path = path;
    this.buffer.reset();
    return this.nextId++;
  }
  write(id, bytes) {
    this.buffer.append(bytes);
  }
  close(id) {
    this.done.push({ path: this.path, bytes: this.buffer.view() });
    return true;
  }
  abort(id) {
    this.buffer.reset();  // an entry given up after its file was created
  }
  take() {
    const files = this.done;
    this.done = [];
    return files;
  }
}

// ---- Where the entries go ----

function splitPath(path) {
  const parts = path.split("/");
  return { folders: parts.slice(0, -1), name: parts[parts.length - 1] };
}

// Bytes into a file handle, all or nothing: the browser puts what was
// written in place at close, and drops it when the writing is aborted.
async function writeWhole(handle, bytes) {
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes);
    await writable.close();
  } catch (e) {
    await writable.abort().catch(() => {});
    throw e;
  }
}

// Folders met on the way down, so that each is looked up once per run.
class FolderTarget {
  constructor(root) {
    this.root = root;
    this.folders = new Map([["", root]]);
  }
  async folderOf(folders, create) {
    let key = "";
    let folder = this.root;
    for (const part of folders) {
      key += "/" + part;
      let next = this.folders.get(key);
      if (!next) {
        next = await folder.getDirectoryHandle(part, { create });
        this.folders.set(key, next);
      }
      folder = next;
    }
    return folder;
  }
  async exists(path) {
    const { folders, name } = splitPath(path);
    try {
      const folder = await this.folderOf(folders, false);
      await folder.getFileHandle(name);
      return true;
    } catch {
      return false;
    }
  }
  // The browser writes into a file of its own and puts it in place at
  // close; but the name itself is made at once, empty: a file new to the
  // folder is taken away again when its writing fails.
  async write(path, bytes) {
    const { folders, name } = splitPath(path);
    const folder = await this.folderOf(folders, true);
    const there = await folder.getFileHandle(name).then(() => "file",
      (e) => (e.name === "NotFoundError" ? "nothing" : "other"));
    try {
      await writeWhole(await folder.getFileHandle(name, { create: true }), bytes);
    } catch (e) {
      if (there === "nothing") await folder.removeEntry(name).catch(() => {});
      throw e;
    }
  }
  finish() {
    return null;
  }
  abandon() {}
}

// Stored entries, one Blob per entry so that no array outlives its entry.
class ZipTarget {
  constructor(name) {
    this.name = name;
    this.blobs = [];
    this.parts = [];
    this.zip = new Zip((error, chunk) => {
      if (error) throw error;
      this.parts.push(chunk);
    });
  }
  async write(path, bytes) {
    const file = new ZipPassThrough(path);
    this.zip.add(file);
    file.push(bytes, true);
    this.flush();
  }
  flush() {
    if (this.parts.length) this.blobs.push(new Blob(this.parts));
    this.parts = [];
  }
  finish() {
    this.zip.end();
    this.flush();
    return { blob: new Blob(this.blobs, { type: "application/zip" }), name: this.name };
  }
  // A stopped zip is never offered: what it holds goes.
  abandon() {
    this.zip.terminate();
    this.blobs = [];
    this.parts = [];
  }
}

// One entry: into the file the user picked where the browser has a save
// dialog, else as a download. Its bytes as they are, under its own name
// (typed as plain bytes, so that no browser adds an extension).
class OneEntryTarget {
  constructor(saveHandle) {
    this.saveHandle = saveHandle;
    this.file = null;
  }
  async write(path, bytes) {
    const name = splitPath(path).name;
    if (!this.saveHandle) {
      this.file = { blob: new Blob([bytes], { type: "application/octet-stream" }), name };
      return;
    }
    await writeWhole(this.saveHandle, bytes);
    this.file = { saved: this.saveHandle.name, name };
  }
  finish() {
    return this.file;
  }
  abandon() {
    this.file = null;
  }
}

// ---- The run ----

const nowSeconds = () => performance.now() / 1000;

// Steps the run to its end; after each step writes what the step gathered,
// then tells the page. A write that fails stops the run there, as pbx stops
// at a file it cannot write: that entry counts as failed, not written, and
// those after it as not tried.
async function runToEnd(run, sink, target, totals) {
  const progress = { entries: 0, bytes: 0, failed: [], lastWritten: null, started: nowSeconds() };
  let finished = null;
  let writeFailure = null;
  for (;;) {
    const { done, events } = run.step();
    const files = sink.take();
    for (const event of events) {
      if (event.type === "finished") finished = event;
      if (event.type !== "written" && event.type !== "skipped" && event.type !== "failed") continue;
      progress.entries += 1;
      progress.bytes += event.bytes || 0;
      if (event.type === "failed") progress.failed.push(event);
      if (event.type !== "written" || writeFailure) continue;
      const file = files.find((f) => f.path === event.path);
      try {
        if (file) await target.write(file.path, file.bytes);
        progress.lastWritten = { number: event.number, name: event.name };
      } catch (e) {
        writeFailure = { number: event.number, name: event.name, path: event.path, bytes: event.bytes || 0,
          error: errorOf(e) };
        run.stop();
      }
    }
    if (stopAsked) run.stop();
    post({
      op: "progress",
      entries: progress.entries,
      bytes: progress.bytes,
      totalEntries: totals.entries,
      totalBytes: totals.bytes,
      seconds: nowSeconds() - progress.started,
    });
    if (done) break;
    await letMessagesIn();
  }
  if (writeFailure && finished && finished.tally) {
    finished.tally.written -= 1;
    finished.tally.bytes -= writeFailure.bytes;
  }
  const { failed, lastWritten } = progress;
  return { finished, failed, lastWritten, writeFailure, stopped: stopAsked,
    notTried: totals.entries - progress.entries, seconds: nowSeconds() - progress.started };
}

function totalsOf(chosen) {
  let bytes = 0;
  for (const number of chosen) bytes += entries[number - 1].size;
  return { entries: chosen.length, bytes };
}

async function extract({ chosen, target }) {
  const sink = new GatheringSink();
  stopAsked = false;
  currentRun = archive.extract({ chosen: Uint8Array.from(maskOf(chosen)), sink, keepGoing: true });
  try {
    const result = await runToEnd(currentRun, sink, target, totalsOf(chosen));
    const complete = result.finished && result.finished.outcome === "completed" && !result.writeFailure;
    let file = null;
    if (complete) file = target.finish();
    else target.abandon();
    post({ op: "finished", ...result, file, held: heldBytes(sink) });
  } finally {
    currentRun = null;
  }
}

// What the worker holds for a run at its end, which is also its most: the
// engine's heap (WebAssembly memory only grows), the entry buffer and the
// read window.
function heldBytes(sink) {
  const heap = engine.module && engine.module.HEAPU8 ? engine.module.HEAPU8.length : 0;
  return { heap, buffer: sink.buffer.bytes.length, window: readWindow };
}

// The engine takes the chosen entries as one mark per entry.
function maskOf(chosen) {
  const mask = new Uint8Array(entries.length);
  for (const number of chosen) mask[number - 1] = 1;
  return mask;
}

// ---- Patching ----

// The patched archive is written front to back from inside the engine's
// synchronous call, which no message can interrupt: the patch runs in a
// worker of its own (this same script under the name "patcher"), which a
// stop ends at once. It writes into a scratch file of the origin-private
// file system through a synchronous handle (no copy in memory), or where
// the browser has none, into Blobs; the scratch file goes after every
// patch, finished, refused or stopped.
const patchFileName = "patched-archive.tmp";

async function privateFolder() {
  return navigator.storage && navigator.storage.getDirectory
    ? navigator.storage.getDirectory()
    : null;
}

async function syncPatchOutput(onBytes) {
  const root = await privateFolder();
  if (!root) return null;
  const handle = await root.getFileHandle(patchFileName, { create: true });
  if (!handle.createSyncAccessHandle) return null;
  const access = await handle.createSyncAccessHandle();
  access.truncate(0);
  let at = 0;
  return {
    sink: {
      create: () => 1,
      write: (id, bytes) => {
        at += access.write(bytes, { at });
        onBytes(at);
      },
      close: () => {
        access.flush();
        return true;
      },
    },
    release: () => access.close(),
    file: () => handle.getFile(),
  };
}

function blobPatchOutput(onBytes) {
  const blobs = [];
  let at = 0;
  return {
    sink: {
      create: () => 1,
      write: (id, bytes) => {
        blobs.push(new Blob([bytes]));
        at += bytes.length;
        onBytes(at);
      },
      close: () => true,
    },
    release: () => {},
    file: async () => new Blob(blobs),
  };
}

// The scratch file, once nothing holds it: a stopped patcher lets its
// handle go only when its thread has wound down, which can take a while.
async function removeScratch() {
  const root = await privateFolder().catch(() => null);
  if (!root) return;
  for (let tries = 0; tries < 600; tries++) {
    try {
      await root.removeEntry(patchFileName);
      return;
    } catch (e) {
      if (e.name !== "NoModificationAllowedError") return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// The patcher's side: its own engine, the archive opened again, the patch
// written; progress as bytes written.
async function runPatcher({ archiveFile, codePage, language, files, add, scratch }) {
  engine = await loadEngine({ language });
  archive = engine.open(engine.fileSource(archiveFile), { codePage });
  let told = 0;
  const onBytes = (at) => {
    if (at - told < (4 << 20)) return;
    told = at;
    post({ op: "patchProgress", bytes: at });
  };
  const output = (scratch && (await syncPatchOutput(onBytes).catch(() => null))) || blobPatchOutput(onBytes);
  post({ op: "patcherReady" });
  let result;
  try {
    const sources = files.map((file) => ({ name: file.name, source: engine.fileSource(file) }));
    result = archive.patch({ files: sources, add }, output.sink);
  } finally {
    output.release();
  }
  post({ op: "patcherDone", result, file: result.ok ? await output.file() : null });
}

let patcher = null;

function checkPatch({ files, add }) {
  const sources = files.map((file) => ({ name: file.name, source: engine.fileSource(file) }));
  post({ op: "patchChecked", result: archive.checkPatch({ files: sources, add }) });
}

// An empty file that a save dialog made and a patch never filled goes.
async function removeIfEmpty(handle) {
  try {
    if ((await handle.getFile()).size === 0 && handle.remove) await handle.remove();
  } catch {
    // Left as it is.
  }
}

async function patch({ files, add, saveHandle, name }) {
  stopAsked = false;
  let answer;
  try {
    answer = await patchAnswer(await runPatch({ files, add, saveHandle }), saveHandle, name);
  } finally {
    if (patcher) patcher.terminate();
    patcher = null;
    stopPatch = () => {};
    await removeScratch();
  }
  post(answer);
}

// The patcher's run: it is stopped only once its scratch file exists, so
// that the file is there to be removed, never made after.
function runPatch({ files, add, saveHandle }) {
  const started = nowSeconds();
  return new Promise((resolve, reject) => {
    let ready = false;
    patcher = new Worker(new URL(import.meta.url), { type: "module", name: "patcher" });
    patcher.onmessage = ({ data }) => {
      if (data.op === "patchProgress") post({ ...data, seconds: nowSeconds() - started });
      else if (data.op === "patcherReady") {
        ready = true;
        if (stopAsked) stopPatch();
      } else if (data.op === "patcherDone") resolve(data);
      else if (data.op === "error") reject(data.error);
    };
    patcher.onerror = (event) => reject(new Error(event.message));
    stopPatch = () => {
      if (!ready) return;
      patcher.terminate();
      resolve({ stopped: true });
    };
    patcher.postMessage({ archiveFile: openFile, codePage: archive.codePage, language: engine.language,
      files, add, scratch: !!saveHandle });
  });
}

// What the page is told; the patched archive written into the file the
// user picked, or handed over for a download.
async function patchAnswer(done, saveHandle, name) {
  if (done.stopped || !done.result.ok) {
    if (saveHandle) await removeIfEmpty(saveHandle);
    return { op: "patched", stopped: !!done.stopped, result: done.result || { ok: false } };
  }
  const { result } = done;
  if (!saveHandle) return { op: "patched", result, file: { blob: done.file, name } };
  const writable = await saveHandle.createWritable();
  try {
    await writable.write(done.file);
    await writable.close();
  } catch (e) {
    await writable.abort().catch(() => {});
    await removeIfEmpty(saveHandle);
    throw e;
  }
  return { op: "patched", result, saved: true };
}

let stopPatch = () => {};

// ---- Messages from the page ----

// The archive shown stays open until the new one has opened.
async function open({ file, codePage }) {
  const opened = engine.open(engine.fileSource(file), { codePage });
  if (archive) archive.close();
  archive = opened;
  openFile = file;
  entries = archive.entries;
  post({
    op: "opened",
    archive: { name: archive.name, size: archive.size, count: archive.count, codePage: archive.codePage },
    damage: archive.damage,
    entries,
  });
}

async function existing({ chosen, folder }) {
  const target = new FolderTarget(folder);
  const paths = [];
  for (const number of chosen) {
    const path = entries[number - 1].path;
    if (path && (await target.exists(path))) paths.push(path);
  }
  post({ op: "existing", paths });
}

const handlers = {
  async init({ language }) {
    engine = await loadEngine({ language });
    post({ op: "ready", messages: engine.messages(), codePages: engine.codePages, maxFill: engine.maxFill });
  },
  async language({ language }) {
    engine.language = language;
    post({ op: "ready", messages: engine.messages(), codePages: engine.codePages, maxFill: engine.maxFill });
  },
  open,
  match({ includes, excludes }) {
    post({ op: "matched", mask: archive.match(includes, excludes) });
  },
  existing,
  async saveToFolder({ chosen, folder }) {
    await extract({ chosen, target: new FolderTarget(folder) });
  },
  async saveZip({ chosen, name }) {
    await extract({ chosen, target: new ZipTarget(name) });
  },
  async saveOne({ number, saveHandle }) {
    await extract({ chosen: [number], target: new OneEntryTarget(saveHandle) });
  },
  stop() {
    stopAsked = true;
    if (currentRun) currentRun.stop();
    stopPatch();
  },
  patch,
  checkPatch,
  ...previewHandlers(() => ({ file: openFile, entries }), post),
};
// Answered at once, even while a run awaits its writes: they only read.
const atOnce = new Set(["stop", "previewRead", "pictures", "thumbs"]);

// Messages are handled one after the other, but a stop is taken at once:
// it must reach the run while the run awaits its writes.
let queue = Promise.resolve();
const patcherMessage = async ({ data }) => {
  try {
    await runPatcher(data);
  } catch (e) {
    post({ op: "error", during: "patch", error: errorOf(e) });
  }
};
self.onmessage = self.name === "patcher" ? patcherMessage : ({ data }) => {
  const handler = handlers[data.op];
  const handle = async () => {
    try {
      await handler(data);
    } catch (e) {
      post({ op: "error", during: data.op, error: errorOf(e) });
    }
  };
  if (atOnce.has(data.op)) handle();
  else queue = queue.then(handle);
};
