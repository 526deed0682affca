// The engine of pbx in WebAssembly, for the page's worker and for node:
// open an archive from a source read in slices, list and choose its
// entries, extract them one step at a time into a sink, and patch it as
// pbx update does. The module (pbx_engine.js and .wasm, built from
// web/engine/web_module.cpp) does the work; this file turns its C
// interface into objects.
import createModule from "./pbx_engine.js";

const isNode = typeof process === "object" && !!process.versions && !!process.versions.node;
const languages = { en: 0, ja: 1 };
const existingPolicies = { replace: 0, keep: 1, skip: 2 };
// How much of a File fileSource reads at once.
export const readWindow = 4 << 20;
const encoder = new TextEncoder();
// Not fatal: a name that is no UTF-8 gets U+FFFD for each bad sequence,
// as the browser's own decoding gives it.
const decoder = new TextDecoder();

export class EngineError extends Error {
  constructor({ key, args, message }) {
    super(message);
    this.name = "EngineError";
    this.key = key;
    this.args = args;
  }
}

export async function loadEngine({ language = "en", locateFile } = {}) {
  const options = {};
  if (locateFile) options.locateFile = locateFile;
  if (isNode) {
    // Emscripten's loader would fetch the file: URL, which node cannot.
    const { readFileSync } = await import("node:fs");
    const where = locateFile ? locateFile("pbx_engine.wasm", "") : new URL("./pbx_engine.wasm", import.meta.url);
    options.wasmBinary = readFileSync(where);
  }
  const host = new Host();
  options.pbxHost = host;
  const module = isNode ? await keepingProcessHandlers(() => createModule(options))
                        : await createModule(options);
  host.module = module;
  return new Engine(module, host, language);
}

// Emscripten's loader makes node's process rethrow every uncaught error
// and rejection from handlers of its own: the program that loads the
// engine keeps its own ways.
async function keepingProcessHandlers(load) {
  const events = ["uncaughtException", "unhandledRejection"];
  const before = events.map((event) => process.listeners(event));
  try {
    return await load();
  } finally {
    events.forEach((event, i) => {
      for (const listener of process.listeners(event))
        if (!before[i].includes(listener)) process.removeListener(event, listener);
    });
  }
}

// The module's side of the sources and sinks: numbers for the objects.
class Host {
  constructor() {
    this.module = null;
    this.sources = new Map();
    this.sinks = new Map();
    this.lastId = 0;
  }

  add(map, value) {
    const id = ++this.lastId;
    map.set(id, value);
    return id;
  }

  heap(pointer, length) {
    return this.module.HEAPU8.subarray(pointer, pointer + length);
  }

  read(source, offset, pointer, length) {
    try {
      const bytes = this.sources.get(source).read(offset, length);
      const n = Math.min(bytes.length, length);
      this.module.HEAPU8.set(n === bytes.length ? bytes : bytes.subarray(0, n), pointer);
      return n;
    } catch {
      return -1;
    }
  }

  // A file's number: -2 when exclusive and the sink has one of that name
  // (create gave null), -1 when the sink refused it (threw).
  create(sink, pathPointer, pathLength, exclusive) {
    const entry = this.sinks.get(sink);
    try {
      const path = decoder.decode(this.heap(pathPointer, pathLength));
      const id = entry.sink.create(path, { exclusive: !!exclusive });
      if (id === null || id === undefined) return exclusive ? -2 : -1;
      entry.files.set(++entry.lastFile, id);
      return entry.lastFile;
    } catch {
      return -1;
    }
  }

  // A sink may answer write, close and abort with a promise: the module
  // sleeps until it settles (see web_module.cpp). Its bytes are the
  // module's memory, valid only until write returns or its promise is made:
  // a sink keeps a copy of what it has not written yet.
  write(sink, file, pointer, length) {
    const entry = this.sinks.get(sink);
    return this.answer(() => entry.sink.write(entry.files.get(file), this.heap(pointer, length)), 1);
  }

  close(sink, file) {
    const entry = this.sinks.get(sink);
    const id = entry.files.get(file);
    entry.files.delete(file);
    return this.answer(() => entry.sink.close(id), 1);
  }

  abort(sink, file) {
    const entry = this.sinks.get(sink);
    const id = entry.files.get(file);
    entry.files.delete(file);
    return this.answer(() => entry.sink.abort && entry.sink.abort(id), 1, 1);
  }

  // 1 when the sink's call went well, 0 when it threw or answered false;
  // a promise of that when it answered one.
  answer(call, ok, failed = 0) {
    const of = (value) => (value === false ? failed : ok);
    try {
      const value = call();
      if (value && typeof value.then === "function") return value.then(of, () => failed);
      return of(value);
    } catch {
      return failed;
    }
  }

  // Hands the answer to the sleeping module, at once when it is no promise.
  settle(answer, wakeUp) {
    if (answer && typeof answer.then === "function") answer.then(wakeUp);
    else wakeUp(answer);
  }

  stopRequested(sink) {
    const entry = this.sinks.get(sink);
    return entry && entry.sink.stopRequested && entry.sink.stopRequested() ? 1 : 0;
  }

  addSink(sink) {
    return this.add(this.sinks, { sink, files: new Map(), lastFile: 0 });
  }
}

class Engine {
  constructor(module, host, language) {
    this.module = module;
    this.host = host;
    this.language = language;
    const info = this.call("pbx_info");
    this.codePages = info.codePages;
    this.maxFill = info.maxFill;
  }

  get languageCode() {
    return languages[this.language] ?? 0;
  }

  // The JSON a call of the module left as its result.
  result(length) {
    const pointer = this.module._pbx_result();
    return decoder.decode(this.host.heap(pointer, length));
  }

  call(name, ...args) {
    return JSON.parse(this.result(this.module["_" + name](...args)));
  }

  // Calls fn with the strings in the module's memory, each ending in a NUL.
  withStrings(strings, fn) {
    const parts = strings.map((s) => encoder.encode(String(s) + "\0"));
    const length = parts.reduce((sum, part) => sum + part.length, 0);
    const pointer = this.module._malloc(Math.max(length, 1));
    let at = pointer;
    for (const part of parts) {
      this.module.HEAPU8.set(part, at);
      at += part.length;
    }
    try {
      return fn(pointer, length);
    } finally {
      this.module._free(pointer);
    }
  }

  messages() {
    return this.call("pbx_messages", this.languageCode);
  }

  format(key, args = {}) {
    const strings = [key];
    for (const [name, value] of Object.entries(args)) strings.push(name, value);
    return this.withStrings(strings, (pointer, length) =>
      this.result(this.module._pbx_format(this.languageCode, pointer, length)));
  }

  open(source, { codePage = 932 } = {}) {
    const id = this.host.add(this.host.sources, source);
    const session = this.withStrings([source.name], (name) =>
      this.module._pbx_open(id, source.size, name, codePage, this.languageCode));
    if (!session) {
      const error = JSON.parse(this.result(this.module._pbx_result_length()));
      this.host.sources.delete(id);
      throw new EngineError(error);
    }
    return new Archive(this, session, id, source, codePage);
  }

  // A File or Blob read in slices in a worker, never whole. Each
  // synchronous read is a round trip to the browser, which costs as much
  // as the copy: the module's reads (blocks of 128 KiB at most) are served
  // from windows of readWindow bytes. A file read to its end lets its last
  // window go, so that the many files of a patch hold none of it.
  fileSource(file) {
    const reader = new FileReaderSync();
    let start = 0;
    let bytes = new Uint8Array(0);
    return {
      name: file.name,
      size: file.size,
      read(offset, length) {
        if (offset < start || offset + length > start + bytes.length) {
          start = offset;
          const end = offset + Math.max(length, readWindow);
          bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, end)));
        }
        const view = bytes.subarray(offset - start, offset - start + length);
        if (offset + length >= file.size) bytes = new Uint8Array(0);
        return view;
      },
    };
  }
}

class Archive {
  constructor(engine, session, sourceId, source, codePage) {
    this.engine = engine;
    this.session = session;
    this.sourceId = sourceId;
    this.name = source.name;
    this.size = source.size;
    this.codePage = codePage;
    this.count = engine.module._pbx_count(session);
    this.cached = new Map();  // by language: entries and damage
  }

  // What the module says in the engine's language, asked once per language.
  described(what) {
    const key = what + ":" + this.engine.language;
    if (!this.cached.has(key))
      this.cached.set(key, this.engine.call("pbx_" + what, this.session, this.engine.languageCode));
    return this.cached.get(key);
  }

  get entries() {
    return this.described("entries");
  }

  get damage() {
    return this.described("damage");
  }

  match(includes = [], excludes = []) {
    const { module } = this.engine;
    const chosen = module._malloc(Math.max(this.count, 1));
    try {
      this.engine.withStrings(includes, (inc, incLength) =>
        this.engine.withStrings(excludes, (exc, excLength) =>
          module._pbx_match(this.session, inc, incLength, exc, excLength, chosen)));
      return module.HEAPU8.slice(chosen, chosen + this.count);
    } finally {
      module._free(chosen);
    }
  }

  // chosen: a flag per entry (as match gives them), or the numbers of the
  // entries; every entry when absent.
  flags(chosen) {
    if (chosen === undefined) return new Uint8Array(this.count).fill(1);
    if (chosen instanceof Uint8Array && chosen.length === this.count) return chosen;
    const flags = new Uint8Array(this.count);
    for (const number of chosen) if (number >= 1 && number <= this.count) flags[number - 1] = 1;
    return flags;
  }

  extract({ chosen, sink, keepGoing = true, existing = "replace" }) {
    const { module, host } = this.engine;
    const flags = this.flags(chosen);
    const sinkId = host.addSink(sink);
    const pointer = module._malloc(Math.max(this.count, 1));
    module.HEAPU8.set(flags, pointer);
    const run = module._pbx_extract(this.session, sinkId, pointer, keepGoing ? 1 : 0,
                                    existingPolicies[existing] ?? 0);
    module._free(pointer);
    return new Run(this.engine, run, sinkId);
  }

  // The most 0xFF a save or a patch of this archive writes, in bytes.
  setMaxFill(bytes) {
    this.engine.module._pbx_set_max_fill(this.session, bytes);
  }

  // pbx update's archive, written into sink front to back.
  patch({ files, add = false }, sink) {
    const { host } = this.engine;
    const sinkId = host.addSink(sink);
    try {
      return this.withFiles(files, (pointer, length) => this.engine.module._pbx_patch(
        this.session, sinkId, pointer, length, add ? 1 : 0, this.engine.languageCode));
    } finally {
      host.sinks.delete(sinkId);
    }
  }

  // What patch would answer when it refuses, with nothing written: its
  // refusals come before anything is asked of the user.
  checkPatch({ files, add = false }) {
    return this.withFiles(files, (pointer, length) => this.engine.module._pbx_check_patch(
      this.session, pointer, length, add ? 1 : 0, this.engine.languageCode));
  }

  withFiles(files, call) {
    const { host } = this.engine;
    const ids = files.map((file) => host.add(host.sources, file.source));
    try {
      const strings = [];
      files.forEach((file, i) => strings.push(ids[i], file.source.size, file.name));
      return this.engine.withStrings(strings, (pointer, length) =>
        JSON.parse(this.engine.result(call(pointer, length))));
    } finally {
      for (const id of ids) host.sources.delete(id);
    }
  }

  close() {
    this.engine.module._pbx_close(this.session);
    this.engine.host.sources.delete(this.sourceId);
  }
}

class Run {
  constructor(engine, run, sinkId) {
    this.engine = engine;
    this.run = run;
    this.sinkId = sinkId;
    this.done = false;
  }

  // One entry's turn; its events. For a sink that answers at once.
  step() {
    if (this.done) return { done: true, events: [] };
    return this.ended(this.engine.call("pbx_step", this.run, this.engine.languageCode));
  }

  // The same for a sink that may answer with promises: the entry's bytes
  // go out as they are read, each write awaited.
  async stepAsync() {
    if (this.done) return { done: true, events: [] };
    const { module } = this.engine;
    const length = await module.ccall("pbx_step", "number", ["number", "number"],
                                      [this.run, this.engine.languageCode], { async: true });
    return this.ended(JSON.parse(this.engine.result(length)));
  }

  ended(answer) {
    if (answer.done) {
      this.done = true;
      this.engine.module._pbx_end_run(this.run);
      this.engine.host.sinks.delete(this.sinkId);
    }
    return answer;
  }

  stop() {
    if (!this.done) this.engine.module._pbx_stop(this.run);
  }
}
