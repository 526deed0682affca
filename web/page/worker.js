// The page's worker: it holds the engine and the open archive, reads the
// dropped File in slices (never whole), steps the extraction one entry at a
// time and, between steps, writes that entry where the page asked: into a
// folder, into a zip, or as one download. The engine's sink is synchronous
// and the browser's writers are not, so each entry is gathered in one
// reused buffer during its step and written out before the next step.
import { loadEngine, readWindow } from "./engine.js";
import { Zip, ZipPassThrough } from "fflate";

let engine = null;
let archive = null;
let entries = [];
let currentRun = null;
let stopAsked = false;

const post = (message, transfer) => self.postMessage(message, transfer || []);

// Every failure the page shows is a catalog key with its arguments.
function errorOf(e) {
  if (e && e.key) return { key: e.key, args: e.args || {}, message: e.message };
  return { key: null, args: {}, message: String((e && e.message) || e) };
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
  async write(path, bytes) {
    const { folders, name } = splitPath(path);
    const folder = await this.folderOf(folders, true);
    const handle = await folder.getFileHandle(name, { create: true });
    const writable = await handle.createWritable();
    try {
      await writable.write(bytes);
      await writable.close();
    } catch (e) {
      await writable.abort().catch(() => {});
      throw e;
    }
  }
  finish() {
    return null;
  }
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
}

class DownloadTarget {
  constructor() {
    this.file = null;
  }
  async write(path, bytes) {
    this.file = { blob: new Blob([bytes]), name: splitPath(path).name };
  }
  finish() {
    return this.file;
  }
}

// ---- The run ----

const nowSeconds = () => performance.now() / 1000;

// Steps the run to its end; after each step writes what the step gathered,
// then tells the page. A write that fails stops the run there, as pbx stops
// at a file it cannot write.
async function runToEnd(run, sink, target, totals) {
  const progress = { entries: 0, bytes: 0, failed: [], lastWritten: null, started: nowSeconds() };
  let finished = null;
  let writeFailure = null;
  for (;;) {
    const { done, events } = run.step();
    for (const file of sink.take()) {
      if (writeFailure) break;
      try {
        await target.write(file.path, file.bytes);
      } catch (e) {
        writeFailure = { path: file.path, error: errorOf(e) };
        run.stop();
      }
    }
    for (const event of events) {
      if (event.type === "written" || event.type === "skipped" || event.type === "failed") {
        progress.entries += 1;
        progress.bytes += event.bytes || 0;
      }
      if (event.type === "written") progress.lastWritten = { number: event.number, name: event.name };
      if (event.type === "failed") progress.failed.push(event);
      if (event.type === "finished") finished = event;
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
  }
  const { failed, lastWritten } = progress;
  return { finished, failed, lastWritten, writeFailure, seconds: nowSeconds() - progress.started };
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
    const file = target.finish();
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
// synchronous call: into a file of the origin-private file system through
// a synchronous handle where the browser has one (no copy in memory), or
// else gathered as Blobs.
const patchFileName = "patched-archive.tmp";

async function privateFolder() {
  return navigator.storage && navigator.storage.getDirectory
    ? navigator.storage.getDirectory()
    : null;
}

async function syncPatchOutput() {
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

function blobPatchOutput() {
  const blobs = [];
  return {
    sink: {
      create: () => 1,
      write: (id, bytes) => blobs.push(new Blob([bytes])),
      close: () => true,
    },
    release: () => {},
    file: async () => new Blob(blobs),
  };
}

async function patch({ files, add, saveHandle, name }) {
  const output = (await syncPatchOutput().catch(() => null)) || blobPatchOutput();
  let result;
  try {
    const sources = files.map((file) => ({ name: file.name, source: engine.fileSource(file) }));
    result = archive.patch({ files: sources, add }, output.sink);
  } finally {
    output.release();
  }
  if (!result.ok) return post({ op: "patched", result });
  const written = await output.file();
  if (saveHandle) {
    const writable = await saveHandle.createWritable();
    await writable.write(written);
    await writable.close();
    return post({ op: "patched", result, saved: true });
  }
  post({ op: "patched", result, file: { blob: written, name } });
}

// ---- Messages from the page ----

async function open({ file, codePage }) {
  if (archive) archive.close();
  archive = null;
  entries = [];
  archive = engine.open(engine.fileSource(file), { codePage });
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
    post({ op: "ready", messages: engine.messages(), codePages: engine.codePages });
  },
  async language({ language }) {
    engine.language = language;
    post({ op: "ready", messages: engine.messages(), codePages: engine.codePages });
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
  async saveOne({ number }) {
    await extract({ chosen: [number], target: new DownloadTarget() });
  },
  stop() {
    stopAsked = true;
    if (currentRun) currentRun.stop();
  },
  patch,
};

// Messages are handled one after the other, but a stop is taken at once:
// it must reach the run while the run awaits its writes.
let queue = Promise.resolve();
self.onmessage = ({ data }) => {
  const handler = handlers[data.op];
  const handle = async () => {
    try {
      await handler(data);
    } catch (e) {
      post({ op: "error", during: data.op, error: errorOf(e) });
    }
  };
  if (data.op === "stop") handle();
  else queue = queue.then(handle);
};
