// The web page's engine (engine.js and its WebAssembly) under node against
// the native pbx on the same archives: the files an extraction hands the
// sink are those pbx extract writes, byte for byte and under the same
// paths, the entries it refuses are those pbx refuses, a patch is pbx
// update's archive byte for byte, and the engine's own promises hold
// (errors, messages, a stop, reads in slices, an archive of 2 GiB).
//
//   node engine_test.mjs PBX ENGINE_JS
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [pbx, engineJs] = process.argv.slice(2).map((arg) => path.resolve(arg));
const { loadEngine, EngineError } = await import(pathToFileURL(engineJs).href);
const engine = await loadEngine();
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pbx-web-engine-"));
const decoder = new TextDecoder();
const env = { ...process.env, LANGUAGE: "en", LC_ALL: "C.UTF-8" };

// --- Helpers ------------------------------------------------------------------

function run(args, options = {}) {
  return spawnSync(pbx, args, { env, encoding: "utf8", ...options });
}

// A file read in slices through fs.readSync, as the worker reads a File;
// the longest slice asked for is kept.
function fileSource(file, name = path.basename(file)) {
  const fd = fs.openSync(file, "r");
  const source = {
    name,
    size: fs.fstatSync(fd).size,
    longestRead: 0,
    read(offset, length) {
      source.longestRead = Math.max(source.longestRead, length);
      const bytes = new Uint8Array(length);
      const got = fs.readSync(fd, bytes, 0, length, offset);
      return bytes.subarray(0, got);
    },
  };
  return source;
}

// Files kept in memory, each complete once closed.
function memorySink() {
  const files = new Map();
  const open = new Map();
  let last = 0;
  return {
    files,
    create(file, { exclusive }) {
      if (exclusive && files.has(file)) return null;
      open.set(++last, { file, chunks: [] });
      return last;
    },
    write(id, bytes) {
      open.get(id).chunks.push(Buffer.from(bytes));
    },
    close(id) {
      const { file, chunks } = open.get(id);
      files.set(file, Buffer.concat(chunks));
      open.delete(id);
      return true;
    },
    abort(id) {
      open.delete(id);
    },
  };
}

// The files of a folder by their names decoded as the browser decodes
// bytes (a name that is no UTF-8 gets U+FFFD), as the engine's paths are.
function folderFiles(dir) {
  const files = new Map();
  if (!fs.existsSync(dir)) return files;
  for (const name of fs.readdirSync(dir, { encoding: "buffer" }))
    files.set(decoder.decode(name), fs.readFileSync(Buffer.concat([Buffer.from(dir + "/"), name])));
  return files;
}

function extractAll(archive, options = {}) {
  const sink = memorySink();
  const extraction = archive.extract({ sink, ...options });
  const events = [];
  for (let step = extraction.step(); ; step = extraction.step()) {
    events.push(...step.events);
    if (step.done) break;
  }
  return { files: sink.files, events };
}

// Sets the 12-byte name of record index (from 0) of an archive file.
function setName(file, index, bytes) {
  const fd = fs.openSync(file, "r+");
  const name = Buffer.alloc(12);
  Buffer.from(bytes).copy(name);
  fs.writeSync(fd, name, 0, 12, 16 + 16 * index);
  fs.closeSync(fd);
}

function sameFiles(actual, expected, what) {
  assert.deepEqual([...actual.keys()].sort(), [...expected.keys()].sort(), `${what}: the paths`);
  for (const [name, bytes] of expected)
    assert.ok(bytes.equals(actual.get(name)), `${what}: the bytes of ${name}`);
}

// The entry numbers that pbx names in its failure lines (not its warnings).
function failedNumbers(stderr) {
  const failures = stderr.split("\n").filter((line) => !line.includes(": warning: ")).join("\n");
  return [...failures.matchAll(/entry (\d+) '/g)].map((m) => Number(m[1])).sort((a, b) => a - b);
}

// --- The archives -------------------------------------------------------------

const files = path.join(work, "files");
fs.mkdirSync(files);
const put = (name, bytes) => fs.writeFileSync(path.join(files, name), bytes);
put("a.txt", "the first entry\n");
put("b.bin", randomBytes(70000));
put("表.txt", "表の中身\n");
put("ソ.txt", "its second byte is a backslash\n");  // 0x83 0x5C
put("ff.bin", Buffer.alloc(5000, 0xff));
put("c.bin", randomBytes(5000));
put("u1.txt", "to be renamed\n");
put("u2.txt", "to be renamed\n");
put("u3.txt", "to be renamed\n");
put("d1.txt", "the first of two\n");
put("d2.txt", "the second of two\n");
put("x.txt", "to be renamed\n");
put("big.bin", randomBytes(3 * 1024 * 1024 + 17));  // starts at no aligned offset
put("last.bin", randomBytes(3000));
put("中文.txt", "GBK\n");
put("한국.txt", "UHC\n");
put("empty.txt", "");

const archives = path.join(work, "archives");
fs.mkdirSync(archives);
function create(name, encoding, names) {
  const file = path.join(archives, name);
  execFileSync(pbx, ["create", `--encoding=${encoding}`, file, ...names], { cwd: files, env });
  return file;
}

// CP932: Japanese names, one with a backslash byte inside a character, a
// name that leaves the folder, one with a "/", one with a backslash, two
// entries of one name, a name that is no CP932 text, a large entry, and
// the last entry 100 bytes short.
const cp932 = create("cp932.pbx", "932", ["a.txt", "b.bin", "表.txt", "ソ.txt", "u1.txt", "u2.txt",
  "u3.txt", "d1.txt", "d2.txt", "ff.bin", "x.txt", "empty.txt", "big.bin", "c.bin", "last.bin"]);
setName(cp932, 4, "..");
setName(cp932, 5, "a/b");
setName(cp932, 6, "a\\b");
setName(cp932, 7, "dup.txt");
setName(cp932, 8, "dup.txt");
setName(cp932, 10, [0x81, 0x20, 0x78]);  // no CP932 text: its bytes as they are
fs.truncateSync(cp932, fs.statSync(cp932).size - 100);

const utf8 = create("utf8.pbx", "utf-8", ["a.txt", "表.txt", "中文.txt", "한국.txt", "b.bin"]);
const gbk = create("gbk.pbx", "936", ["a.txt", "中文.txt", "c.bin"]);
const uhc = create("uhc.pbx", "949", ["a.txt", "한국.txt", "c.bin"]);

// --- The cases ----------------------------------------------------------------

const cases = [];
const test = (name, fn) => cases.push({ name, fn });

let outputs = 0;
function pbxExtract(archive, encoding, extra = []) {
  const out = path.join(work, `out${++outputs}`);
  const result = run(["extract", "--keep-going", `--encoding=${encoding}`, ...extra, "-o", out,
                      archive]);
  return { files: folderFiles(out), stderr: result.stderr, status: result.status };
}

for (const [archive, codePage, encoding] of [[cp932, 932, "932"], [utf8, 65001, "utf-8"],
                                             [gbk, 936, "936"], [uhc, 949, "949"],
                                             [cp932, 1252, "1252"]]) {
  test(`extract ${path.basename(archive)} as ${codePage}`, () => {
    const expected = pbxExtract(archive, encoding);
    const opened = engine.open(fileSource(archive), { codePage });
    const { files: written, events } = extractAll(opened);
    sameFiles(written, expected.files, "the files");
    const refused = opened.entries.filter((e) => e.refused).map((e) => e.number);
    assert.deepEqual(refused, failedNumbers(expected.stderr), "the refused entries");
    const failed = events.filter((e) => e.type === "failed").map((e) => e.number);
    assert.deepEqual(failed, refused, "the failed events");
    for (const entry of opened.entries)
      assert.equal(entry.path === null, entry.refused !== null, `entry ${entry.number}'s path`);
    const finished = events.at(-1);
    assert.equal(finished.type, "finished");
    assert.equal(finished.outcome, "completed");
    opened.close();
  });
}

test("the refusals and the entries of the CP932 archive", () => {
  const opened = engine.open(fileSource(cp932));
  const byNumber = (n) => opened.entries[n - 1];
  assert.equal(byNumber(3).name, "表.txt");
  assert.equal(byNumber(4).path, "ソ.txt");
  assert.equal(byNumber(5).refused.key, "kNameLeavesFolder");
  assert.equal(byNumber(5).refused.message, "the name leaves the output folder");
  assert.equal(byNumber(6).refused.key, "kNameHasSeparator");
  assert.equal(byNumber(7).refused.key, "kNameHasSeparator");
  assert.equal(byNumber(11).name, "\\x81 x");
  assert.equal(byNumber(11).path, "\ufffd x");
  assert.equal(byNumber(15).missing, 100);
  assert.equal(opened.damage, null);
  assert.equal(opened.count, 15);
  opened.close();
});

test("the entries chosen by patterns, as pbx -i/-x", () => {
  const expected = pbxExtract(cp932, "932", ["-i", "*.bin", "-i", "表*", "-x", "b*"]);
  const opened = engine.open(fileSource(cp932));
  const chosen = opened.match(["*.bin", "表*"], ["b*"]);
  assert.deepEqual([...chosen], [0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1]);
  sameFiles(extractAll(opened, { chosen }).files, expected.files, "the chosen files");
  sameFiles(extractAll(opened, { chosen: [3, 10, 14, 15] }).files, expected.files,
            "the files chosen by number");
  opened.close();
});

test("the archive is read in slices, never whole", () => {
  const source = fileSource(cp932);
  const opened = engine.open(source);
  extractAll(opened);
  assert.ok(source.longestRead <= 1 << 20, `a read of ${source.longestRead} bytes`);
  opened.close();
});

test("a file that is no archive, and one cut inside its directory", () => {
  const none = path.join(work, "none.pbx");
  fs.writeFileSync(none, "this is no archive at all");
  const cut = path.join(work, "cut.pbx");
  fs.writeFileSync(cut, fs.readFileSync(cp932).subarray(0, 40));
  for (const [file, key, message] of [
    [none, "kNotArchive", "not a PBX archive"],
    [cut, "kDirectoryCut", "not a PBX archive: the archive ends inside its directory"]]) {
    assert.throws(() => engine.open(fileSource(file)), (error) => {
      assert.ok(error instanceof EngineError);
      assert.equal(error.key, key);
      assert.equal(error.message, message);
      return true;
    });
  }
});

test("a damaged directory, as pbx check words it", () => {
  const damaged = path.join(work, "damaged.pbx");
  const bytes = Buffer.from(fs.readFileSync(utf8));
  // The third entry ends before it starts.
  bytes.writeInt32LE(bytes.readInt32LE(16 + 16 + 12) - 1, 16 + 32 + 12);
  fs.writeFileSync(damaged, bytes);
  const opened = engine.open(fileSource(damaged), { codePage: 65001 });
  assert.equal(opened.damage.key, "kDamagedDirectory");
  assert.equal(opened.damage.findings[0].key, "kNegativeSize");
  const check = run(["check", "--encoding=utf-8", damaged]).stdout.split("\n");
  assert.ok(check.includes(opened.damage.findings[0].message), opened.damage.findings[0].message);
  opened.close();
});

test("a stop ends the run after the entry being written", () => {
  const opened = engine.open(fileSource(cp932));
  const sink = memorySink();
  const extraction = opened.extract({ sink });
  const first = extraction.step();
  extraction.stop();
  const last = extraction.step();
  assert.equal(first.done, false);
  assert.equal(last.done, true);
  assert.equal(last.events.at(-1).outcome, "stopped");
  assert.deepEqual([...sink.files.keys()], ["a.txt"]);
  opened.close();
});

test("a sink that refuses a file fails that entry and the run goes on", () => {
  const opened = engine.open(fileSource(utf8), { codePage: 65001 });
  const sink = memorySink();
  const create = sink.create;
  sink.create = (file, options) => {
    if (file === "表.txt") throw new Error("no");
    return create(file, options);
  };
  const extraction = opened.extract({ sink });
  const events = [];
  for (let step = extraction.step(); ; step = extraction.step()) {
    events.push(...step.events);
    if (step.done) break;
  }
  const failed = events.filter((e) => e.type === "failed");
  assert.deepEqual(failed.map((e) => e.number), [2]);
  assert.equal(failed[0].error.key, "kCannotCreate");
  assert.equal(sink.files.size, 4);
  opened.close();
});

test("existing files skipped on request", () => {
  const opened = engine.open(fileSource(utf8), { codePage: 65001 });
  const sink = memorySink();
  sink.files.set("a.txt", Buffer.from("kept"));
  const extraction = opened.extract({ sink, existing: "skip" });
  const events = [];
  for (let step = extraction.step(); ; step = extraction.step()) {
    events.push(...step.events);
    if (step.done) break;
  }
  assert.equal(sink.files.get("a.txt").toString(), "kept");
  const { written, skipped, failed } = events.at(-1).tally;
  assert.deepEqual({ written, skipped, failed }, { written: 4, skipped: 1, failed: 0 });
  opened.close();
});

// --- Patches ------------------------------------------------------------------

const patches = path.join(work, "patches");
fs.mkdirSync(patches);
const patchFile = (name, bytes) => {
  fs.writeFileSync(path.join(patches, name), bytes);
  return name;
};
patchFile("a.txt", "a new first entry\n");
patchFile("表.txt", randomBytes(100000));
patchFile("new.bin", randomBytes(3333));
patchFile("한.txt", "no CP932\n");
patchFile("toolongname.txt", "13 bytes of name\n");

// The patch, and what its check said before it: the two must agree.
function enginePatch(archive, names, add, codePage = 932) {
  const opened = engine.open(fileSource(archive), { codePage });
  const sink = memorySink();
  const files = () => names.map((name) => ({ name, source: fileSource(path.join(patches, name)) }));
  const checked = opened.checkPatch({ files: files(), add });
  const result = opened.patch({ files: files(), add }, sink);
  opened.close();
  assert.equal(checked.ok, result.ok, "the check and the patch disagree");
  if (!result.ok) assert.deepEqual(checked.error, result.error);
  return { result, files: sink.files };
}

function pbxUpdate(archive, names, add, encoding = "932") {
  const out = path.join(work, `updated${++outputs}.pbx`);
  const result = run(["update", `--encoding=${encoding}`, ...(add ? ["--add"] : []), "-o", out,
                      archive, ...names], { cwd: patches });
  return { status: result.status, stderr: result.stderr,
           bytes: fs.existsSync(out) ? fs.readFileSync(out) : null };
}

for (const [label, archive, names, add, encoding, codePage] of [
  ["replaces entries", cp932, ["a.txt", "表.txt"], false, "932", 932],
  ["replaces and adds", cp932, ["表.txt", "new.bin", "a.txt"], true, "932", 932],
  ["replaces a UTF-8 archive's entry", utf8, ["表.txt"], false, "utf-8", 65001],
]) {
  test(`patch ${label}, as pbx update`, () => {
    const expected = pbxUpdate(archive, names, add, encoding);
    assert.equal(expected.status, 0, expected.stderr);
    const { result, files: written } = enginePatch(archive, names, add, codePage);
    assert.equal(result.ok, true, JSON.stringify(result.error));
    assert.deepEqual([...written.keys()], [path.basename(archive)]);
    assert.ok(written.get(path.basename(archive)).equals(expected.bytes), "the patched archive");
  });
}

test("patch: the lists of replaced and added files", () => {
  const { result } = enginePatch(cp932, ["表.txt", "new.bin", "a.txt"], true);
  assert.deepEqual(result.replaced, ["a.txt", "表.txt"]);
  assert.deepEqual(result.added, ["new.bin"]);
});

test("patch refuses a file no entry is named like, without add, naming the file and the page's box", () => {
  const expected = pbxUpdate(cp932, ["a.txt", "new.bin"], false);
  assert.equal(expected.status, 1);
  const { result, files: written } = enginePatch(cp932, ["a.txt", "new.bin"], false);
  assert.equal(result.ok, false);
  assert.deepEqual(result.unmatched, ["new.bin"]);
  assert.equal(result.error.key, "kPageNoEntryNamed");
  assert.match(result.error.message, /^new\.bin: no entry of .* has this name \("Add the others as new entries" adds it\)$/);
  assert.doesNotMatch(result.error.message, /--add/);
  assert.equal(written.size, 0);
});

test("a code page the engine does not know is refused, not read as escapes", () => {
  for (const codePage of [0, 1234]) {
    assert.throws(() => engine.open(fileSource(cp932), { codePage }), (error) => {
      assert.ok(error instanceof EngineError);
      assert.equal(error.key, "kUnknownCodePage");
      assert.match(error.message, new RegExp(`^unknown code page '${codePage}' \\(known: 932, `));
      return true;
    });
  }
});

for (const [label, names, add, key] of [
  ["a name that CP932 lacks", ["한.txt"], true, "kNotInCodePage"],
  ["a name too long for an entry", ["toolongname.txt"], true, "kNameTooLong"],
]) {
  test(`patch refuses ${label}, as pbx update, and writes nothing`, () => {
    const expected = pbxUpdate(cp932, names, add);
    assert.equal(expected.status, 1);
    assert.equal(expected.bytes, null);
    const { result, files: written } = enginePatch(cp932, names, add);
    assert.equal(result.ok, false);
    assert.equal(result.error.key, key);
    // pbx names the archive as it was given, the engine by its name.
    const message = result.error.message.replace(path.basename(cp932), cp932);
    assert.ok(expected.stderr.includes(message), `${expected.stderr} / ${message}`);
    assert.equal(written.size, 0);
  });
}

// A directory whose last entry ends at 2,000,000,000: the patch keeps it,
// and its 0xFF would pass the bound a save keeps to. pbx update refuses
// it under --max-fill's default; the page refuses it before writing.
test("patch refuses an archive whose kept entry lacks more bytes than a save fills, as pbx update", () => {
  const farEnd = path.join(work, "far-end.pbx");
  const bytes = Buffer.from(fs.readFileSync(cp932));
  const count = (bytes.readInt32LE(12) - 16) / 16;
  bytes.writeInt32LE(2000000000, 16 + 16 * (count - 1) + 12);
  fs.writeFileSync(farEnd, bytes);
  const expected = pbxUpdate(farEnd, ["a.txt"], false);
  assert.equal(expected.status, 1, expected.stderr);
  assert.equal(expected.bytes, null);
  const { result, files: written } = enginePatch(farEnd, ["a.txt"], false);
  assert.equal(result.ok, false);
  assert.equal(result.error.key, "kPageOverFill");
  assert.match(result.error.message, new RegExp(`^entry ${count} 'last\\.bin': \\d+ bytes missing from the archive`));
  assert.equal(written.size, 0);
});

// --- The rest -----------------------------------------------------------------

test("messages and formats in both languages", () => {
  const english = engine.messages();
  assert.equal(english.kCannotOpen, "cannot open");
  assert.equal(english.kEntryLabel, "entry {number} '{name}'");
  assert.equal(engine.format("kEntryLabel", { number: 3, name: "a.txt" }), "entry 3 'a.txt'");
  assert.equal(engine.format("kTooManyEntries"), "the directory holds more than 8191 entries");
  engine.language = "ja";
  try {
    const japanese = engine.messages();
    assert.deepEqual(Object.keys(japanese), Object.keys(english));
    assert.equal(japanese.kCannotOpen, "開けません");
    const opened = engine.open(fileSource(cp932));
    assert.equal(opened.entries[4].refused.message, "名前が出力ディレクトリの外を指します");
    opened.close();
  } finally {
    engine.language = "en";
  }
  assert.deepEqual(engine.codePages, [932, 936, 949, 950, 1252, 65001]);
});

test("an archive of 2 GiB, read in place", () => {
  // Sparse: an entry of nearly 2 GiB, then a small one at the end.
  const file = path.join(work, "huge.pbx");
  const small = Buffer.from("the end of a large archive\n");
  const end = 2 ** 31 - 1;
  const head = Buffer.alloc(48);
  head.write("Pandora.box\0", 0, "latin1");
  head.writeInt32LE(48, 12);
  head.write("huge.bin", 16);
  head.writeInt32LE(end - small.length, 28);
  head.write("end.txt", 32);
  head.writeInt32LE(end, 44);
  const fd = fs.openSync(file, "w");
  fs.writeSync(fd, head, 0, head.length, 0);
  fs.writeSync(fd, small, 0, small.length, end - small.length);
  fs.closeSync(fd);
  const source = fileSource(file);
  const opened = engine.open(source);
  assert.equal(opened.entries[0].size, end - small.length - 48);
  const { files: written } = extractAll(opened, { chosen: [2] });
  assert.ok(written.get("end.txt").equals(small));
  assert.ok(source.longestRead <= 1 << 20);
  opened.close();
  fs.rmSync(file);
});

test("a directory of 8191 entries, listed and extracted in a small heap", () => {
  const count = 8191;
  const first = 16 + 16 * count;
  const bytes = Buffer.alloc(first + count);
  bytes.write("Pandora.box\0", 0, "latin1");
  bytes.writeInt32LE(first, 12);
  for (let i = 0; i < count; i++) {
    bytes.write(`e${i}.bin`, 16 + 16 * i, "latin1");
    bytes.writeInt32LE(first + i + 1, 16 + 16 * i + 12);
    bytes[first + i] = i & 0xff;
  }
  const file = path.join(work, "many.pbx");
  fs.writeFileSync(file, bytes);
  const opened = engine.open(fileSource(file));
  assert.equal(opened.entries.length, count);
  assert.equal(opened.entries[count - 1].path, `e${count - 1}.bin`);
  const { files: written } = extractAll(opened);
  assert.equal(written.size, count);
  assert.equal(written.get("e300.bin")[0], 300 & 0xff);
  opened.close();
  // The module's memory only grows; what an archive of 2 GiB, a 3 MiB
  // entry and this directory needed is all in it.
  const heap = engine.module.HEAPU8.length;
  assert.ok(heap <= 32 << 20, `a heap of ${heap} bytes`);
});

// --- Running ------------------------------------------------------------------

let failures = 0;
for (const { name, fn } of cases) {
  try {
    fn();
    console.log(`ok   ${name}`);
  } catch (error) {
    failures++;
    console.log(`FAIL ${name}\n  ${String(error.stack || error).split("\n").join("\n  ")}`);
  }
}
fs.rmSync(work, { recursive: true, force: true });
console.log(failures ? `engine_test: ${failures} of ${cases.length} cases failed`
                     : `engine_test: all ${cases.length} cases passed`);
process.exit(failures ? 1 : 0);
