// The page's worker: it holds the engine and the open archive, reads the
// dropped File in slices (never whole), steps the extraction one entry at a
// time and writes each entry where the page asked as its bytes come: into
// a folder, into a zip, or as one file (saved or downloaded). The engine's
// sink answers with a promise whenever a chunk goes out to the browser's
// writer, and the engine waits for it: at most a chunk of each entry is
// held, whatever its size.
import { loadEngine, readWindow } from "./engine.js";
import { previewHandlers } from "./preview-worker.js";
import { Chunks, ZipWriter } from "./zip_writer.js";

let engine = null;
let archive = null;
let entries = [];
let openFile = null;
let currentRun = null;
let stopAsked = false;
// The most 0xFF the user lets a save or a patch write, as the page's last
// request said (null: the engine's default).
let fillBound = null;
const keepFillBound = (opened) => {
  if (opened && fillBound !== null) opened.setMaxFill(fillBound);
};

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

// ---- Where the bytes go ----

// How much of an entry is gathered before it goes out to the browser.
// Each write is a round trip to the browser's own process, which costs
// more than the bytes: in Chromium, 128 entries of 8 MiB written in
// chunks of 4 MiB took about 1.2 times as long as in one write each, in
// chunks of 8 MiB about as long.
const chunkSize = 8 << 20;
// The largest chunk a run held, for the tests: it stays chunkSize however
// large an entry is.
let largestHeld = 0;
// Files are written one at a time (see StreamingSink), so their chunks
// are gathered in one buffer rather than in a new one for every entry.
let entryBuffer = null;

function chunksTo(write) {
  largestHeld = Math.max(largestHeld, chunkSize);
  entryBuffer ||= new Uint8Array(chunkSize);
  return new Chunks(write, chunkSize, 0, entryBuffer);
}

// The file picked in a save dialog, written as a stream: the browser puts
// the bytes in place at close and drops them when aborted; the empty file
// the dialog made goes then too.
function writableDestination(writable, handle) {
  return {
    write: (chunk) => writable.write(chunk),
    close: () => writable.close(),
    async abort() {
      await writable.abort().catch(() => {});
      await removeIfEmpty(handle);
    },
  };
}

// A download streamed by the page's service worker, through a port: each
// chunk is sent when the download asks for more, so no more than a chunk
// or two is on the way at any time. A stop errors the download, which the
// browser then shows as failed, never as complete.
function downloadDestination(port) {
  let asked = 0;
  let waiting = null;
  let cancelled = false;
  port.onmessage = ({ data }) => {
    if (data === "pull") asked += 1;
    if (data === "cancel") cancelled = true;
    if (waiting) {
      const wake = waiting;
      waiting = null;
      wake();
    }
  };
  const refused = () => new DOMException("the download was cancelled", "AbortError");
  return {
    async write(chunk) {
      while (!asked && !cancelled) await new Promise((resolve) => { waiting = resolve; });
      if (cancelled) throw refused();
      asked -= 1;
      const copy = chunk.slice();
      port.postMessage({ chunk: copy }, [copy.buffer]);
    },
    async close() {
      if (cancelled) throw refused();
      port.postMessage({ done: true });
      port.close();
    },
    abort() {
      port.postMessage({ abort: true });
      port.close();
    },
  };
}

// Where no service worker streams a download: the chunks as Blobs, which
// the browser may keep on its disk, and one Blob of them at the end.
function blobDestination(name) {
  const blobs = [];
  return {
    write: (chunk) => { blobs.push(new Blob([chunk])); },
    close: () => ({ blob: new Blob(blobs, { type: "application/octet-stream" }), name }),
    abort: () => { blobs.length = 0; },
  };
}

// A file the user picked in a save dialog, or a download.
async function destinationOf({ saveHandle, port, name }) {
  if (saveHandle) return writableDestination(await saveHandle.createWritable(), saveHandle);
  if (port) return downloadDestination(port);
  return blobDestination(name);
}

// An empty file that a save dialog made and nothing filled goes.
async function removeIfEmpty(handle) {
  try {
    if ((await handle.getFile()).size === 0 && handle.remove) await handle.remove();
  } catch {
    // Left as it is.
  }
}

function splitPath(path) {
  const parts = path.split("/");
  return { folders: parts.slice(0, -1), name: parts[parts.length - 1] };
}

// One entry's file in a folder, streamed. The browser writes into a file
// of its own and puts it in place at close, so an existing file is
// replaced whole or not at all; but a new name is made at once, empty: a
// file new to the folder is taken away again when its writing fails or is
// stopped.
class FolderFile {
  constructor(target, path) {
    this.target = target;
    this.path = path;
    this.writable = null;
    this.opening = null;
    this.chunks = chunksTo((chunk) => this.opened().then((writable) => writable.write(chunk)));
  }
  opened() {
    this.opening ||= this.open();
    return this.opening;
  }
  async open() {
    const { folders, name } = splitPath(this.path);
    this.folder = await this.target.folderOf(folders, true);
    this.there = await this.folder.getFileHandle(name).then(() => "file",
      (e) => (e.name === "NotFoundError" ? "nothing" : "other"));
    const handle = await this.folder.getFileHandle(name, { create: true });
    this.writable = await handle.createWritable();
    return this.writable;
  }
  put(bytes) {
    return this.chunks.put(bytes);
  }
  async close() {
    try {
      await this.chunks.flush();
      await (await this.opened()).close();
    } catch (e) {
      await this.abort();
      throw e;
    }
  }
  async abort() {
    if (!this.opening) return;
    await this.opening.catch(() => {});
    if (this.writable) await this.writable.abort().catch(() => {});
    if (this.there === "nothing") await this.folder.removeEntry(splitPath(this.path).name).catch(() => {});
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
  open(path) {
    return new FolderFile(this, path);
  }
  finish() {
    return null;
  }
  abandon() {}
}

// Stored entries written as they come (see zip_writer.js), into the file
// picked in a save dialog or a download.
class ZipTarget {
  constructor(destination, name) {
    this.destination = destination;
    this.name = name;
    this.zip = new ZipWriter((chunk) => destination.write(chunk), { chunkSize });
    largestHeld = Math.max(largestHeld, chunkSize);
  }
  open(path) {
    const { zip } = this;
    let begun = false;
    const begin = () => {
      begun = true;
      return zip.begin(path);
    };
    const then = (first, next) => (first ? first.then(next) : next());
    return {
      put: (bytes) => (begun ? zip.data(bytes) : then(begin(), () => zip.data(bytes))),
      close: () => (begun ? zip.end() : then(begin(), () => zip.end())),
      abort: () => zip.drop(),
    };
  }
  async finish() {
    await this.zip.finish();
    return { ...(await this.destination.close()), name: this.name };
  }
  // A stopped zip is never offered: its file or download is given up.
  abandon() {
    return this.destination.abort();
  }
}

// One entry: its bytes as they are, under its own name, into the file the
// user picked where the browser has a save dialog, else as a download.
class OneEntryTarget {
  constructor(destination, saveHandle) {
    this.destination = destination;
    this.saveHandle = saveHandle;
  }
  open() {
    const chunks = chunksTo((chunk) => this.destination.write(chunk));
    return {
      put: (bytes) => chunks.put(bytes),
      close: () => chunks.flush(),
      abort: () => {},
    };
  }
  async finish() {
    const closed = await this.destination.close();
    return this.saveHandle ? { saved: this.saveHandle.name } : { ...closed };
  }
  abandon() {
    return this.destination.abort();
  }
}

// The engine's sink over a target: one file open at a time (entries are
// written one after another). A failed write keeps the browser's reason
// for the page; a stop asked while an entry is written refuses the rest
// of its bytes, and the engine gives the entry up (its file removed) and
// starts no other.
class StreamingSink {
  constructor(target) {
    this.target = target;
    this.file = null;
    this.path = null;
    this.interrupted = null;  // the path whose writing a stop cut short
    this.failure = null;      // {path, error} of a write the browser refused
    this.nextId = 1;
  }
  create(path) {
    this.path = path;
    this.file = this.target.open(path);
    this.entryBytes = 0;
    return this.nextId++;
  }
  write(id, bytes) {
    if (stopAsked || this.failure) {
      if (stopAsked && !this.failure) this.interrupted = this.path;
      return false;
    }
    this.entryBytes += bytes.length;
    const answer = this.kept(this.file.put(bytes));
    // A chunk went out: the page hears of it, within a large entry too.
    if (answer && answer.then && this.onChunk) this.onChunk(this.entryBytes);
    return answer;
  }
  close() {
    return this.kept(this.file.close());
  }
  abort() {
    const file = this.file;
    this.file = null;
    return Promise.resolve(file && file.abort()).catch(() => {});
  }
  stopRequested() {
    return stopAsked || !!this.failure;
  }
  // A refusal of the browser's, kept with its reason; the engine is told
  // only that the write failed.
  kept(answer) {
    if (!answer || !answer.then) return answer;
    return answer.then(() => true, (e) => {
      this.failure = { path: this.path, error: errorOf(e) };
      return false;
    });
  }
}

// ---- The run ----

const nowSeconds = () => performance.now() / 1000;

// Steps the run to its end, each entry written during its step, and tells
// the page after each. A write the browser refuses stops the run there, as
// pbx stops at a file it cannot write: that entry counts as failed, with
// the browser's reason, and those after it as not tried. An entry a stop
// cut short is not tried either: its file is gone.
async function runToEnd(run, sink, totals) {
  const progress = { entries: 0, bytes: 0, failed: [], lastWritten: null, started: nowSeconds() };
  let finished = null;
  let writeFailure = null;
  let cutShort = null;
  const tell = (inEntry = 0) => post({
    op: "progress",
    entries: progress.entries,
    bytes: progress.bytes + inEntry,
    totalEntries: totals.entries,
    totalBytes: totals.bytes,
    seconds: nowSeconds() - progress.started,
  });
  sink.onChunk = tell;
  for (;;) {
    const { done, events } = await run.stepAsync();
    for (const event of events) {
      if (event.type === "finished") finished = event;
      if (event.type !== "written" && event.type !== "skipped" && event.type !== "failed") continue;
      if (event.type === "failed" && sink.failure && sink.failure.path === event.path && !writeFailure) {
        writeFailure = { number: event.number, name: event.name, path: event.path, error: sink.failure.error };
        continue;
      }
      if (event.type === "failed" && sink.interrupted && sink.interrupted === event.path) {
        cutShort = { number: event.number, name: event.name };
        continue;
      }
      progress.entries += 1;
      progress.bytes += event.bytes || 0;
      if (event.type === "failed") progress.failed.push(event);
      if (event.type === "written") progress.lastWritten = { number: event.number, name: event.name };
    }
    if (stopAsked || writeFailure) run.stop();
    tell();
    if (done) break;
    await letMessagesIn();
  }
  // The engine counted the refused and the cut-short entry as failed:
  // the page tells the first as its own line and the second not at all.
  if (finished && finished.tally) finished.tally.failed -= (writeFailure ? 1 : 0) + (cutShort ? 1 : 0);
  if (writeFailure) progress.entries += 1;
  const { failed, lastWritten } = progress;
  return { finished, failed, lastWritten, writeFailure, cutShort, stopped: stopAsked,
    notTried: totals.entries - progress.entries, seconds: nowSeconds() - progress.started };
}

function totalsOf(chosen) {
  let bytes = 0;
  for (const number of chosen) bytes += entries[number - 1].size;
  return { entries: chosen.length, bytes };
}

async function extract({ chosen, target }) {
  const sink = new StreamingSink(target);
  stopAsked = false;
  largestHeld = 0;
  keepFillBound(archive);
  currentRun = archive.extract({ chosen: Uint8Array.from(maskOf(chosen)), sink, keepGoing: true });
  try {
    const result = await runToEnd(currentRun, sink, totalsOf(chosen));
    const complete = result.finished && result.finished.outcome === "completed" && !result.writeFailure &&
      !result.cutShort;
    let file = null;
    if (complete) file = await target.finish();
    else await target.abandon();
    post({ op: "finished", ...result, file, held: heldBytes() });
  } catch (e) {
    await target.abandon();
    throw e;
  } finally {
    currentRun = null;
  }
}

// What the worker holds for a run at its end, which is also its most: the
// engine's heap (WebAssembly memory only grows), the largest chunk
// gathered and the read window.
function heldBytes() {
  const heap = engine.module && engine.module.HEAPU8 ? engine.module.HEAPU8.length : 0;
  return { heap, buffer: largestHeld, window: readWindow };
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
async function runPatcher({ archiveFile, codePage, language, files, add, scratch, maxFill }) {
  engine = await loadEngine({ language });
  archive = engine.open(engine.fileSource(archiveFile), { codePage });
  fillBound = maxFill;
  keepFillBound(archive);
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
  keepFillBound(archive);
  post({ op: "patchChecked", result: archive.checkPatch({ files: sources, add }) });
}

async function patch({ files, add, saveHandle, port, name }) {
  stopAsked = false;
  let answer;
  try {
    answer = await patchAnswer(await runPatch({ files, add, saveHandle, scratch: !!(saveHandle || port) }),
      saveHandle, port, name);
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
function runPatch({ files, add, scratch }) {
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
      files, add, scratch, maxFill: fillBound });
  });
}

// What the page is told; the patched archive streamed into the file the
// user picked or into the download the service worker streams, or, where
// neither is to be had, handed over for a download of the whole.
async function patchAnswer(done, saveHandle, port, name) {
  const destination = saveHandle || port ? await destinationOf({ saveHandle, port, name }) : null;
  if (done.stopped || !done.result.ok) {
    if (destination) await destination.abort();
    return { op: "patched", stopped: !!done.stopped, result: done.result || { ok: false } };
  }
  const { result } = done;
  if (!destination) return { op: "patched", result, file: { blob: done.file, name } };
  try {
    for (let at = 0; at < done.file.size; at += chunkSize) {
      if (stopAsked) {
        await destination.abort();
        return { op: "patched", stopped: true, result: { ok: false } };
      }
      await destination.write(new Uint8Array(await done.file.slice(at, at + chunkSize).arrayBuffer()));
    }
    await destination.close();
  } catch (e) {
    await destination.abort();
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
  async saveZip({ chosen, name, saveHandle, port }) {
    const destination = await destinationOf({ saveHandle, port, name });
    await extract({ chosen, target: new ZipTarget(destination, name) });
  },
  async saveOne({ number, saveHandle, port, name }) {
    const destination = await destinationOf({ saveHandle, port, name });
    await extract({ chosen: [number], target: new OneEntryTarget(destination, saveHandle) });
  },
  // Taken while a run's step waits for the browser: the run learns of it
  // from its sink (the engine is asleep, and is not called into).
  stop() {
    stopAsked = true;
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
  if (typeof data.maxFill === "number") fillBound = data.maxFill;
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
