// The page's runs at their edges, in headless Chromium: a stop that stops
// a zip and a patch, the filter honoured by every save, a failure counted
// and worded in the page's language, names that decode alike, the controls
// while a run goes, one entry under its exact name, and an archive given
// before the engine is ready.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  bytesOf, drop, launch, openPage, openPageAtOnce, pbxArchive, pbxExtract, pick, privateFile,
  privateFiles, privateNames, rawArchive, repo, runAndWait, scratch, serve, waitForState, webBuild,
} from "./support.mjs";

let server;
let browser;
let folder;

before(async () => {
  server = await serve();
  browser = await launch();
  folder = scratch("runs");
});
after(async () => {
  await browser?.close();
  server?.close();
});

const texts = (page, selector) => page.$$eval(selector, (cells) => cells.map((cell) => cell.textContent));

// 120 entries of half a MiB: long enough a run to be stopped midway.
function longArchive(name) {
  return pbxArchive(folder, name, Array.from({ length: 120 }, (_, i) => [`e${i + 1}.bin`, bytesOf(i, 512 * 1024 + i)]));
}

async function openArchive(page, archive) {
  await pick(page, archive);
  await waitForState(page, "opened");
}

const entriesDone = (page, least) => page.waitForFunction((least) => {
  const done = document.querySelector("#run-line").textContent.match(/^(\d+) of/);
  return done && Number(done[1]) >= least;
}, least);

test("a stopped zip is never offered as complete", async () => {
  const page = await openPage(browser, server.origin);
  await openArchive(page, longArchive("long-zip.pbx"));
  let downloads = 0;
  page.on("download", () => { downloads += 1; });
  await runAndWait(page, async () => {
    await page.click("#save-zip");
    await entriesDone(page, 3);
    await page.click("#stop");
  }, "done");
  const summary = await page.textContent("#summary-line");
  const stopped = summary.match(/^stopped after entry (\d+) 'e\1\.bin'; long-zip\.zip was not saved/);
  assert.ok(stopped, summary);
  assert.ok(Number(stopped[1]) < 100, summary);
  await page.waitForTimeout(500);
  assert.equal(downloads, 0);
  // The file the save dialog made is gone with what was streamed into it.
  assert.ok(!(await privateNames(page)).includes("saved-long-zip.zip"), (await privateNames(page)).join(", "));
  await page.screenshot({ path: join(webBuild, "web-stopped.png"), fullPage: true });
  await page.context().close();
});

test("a stopped patch leaves nothing: no scratch file, no patched archive", async () => {
  // 48 MiB to patch: long enough to be stopped after it has begun.
  const archive = pbxArchive(folder, "big.pbx", Array.from({ length: 24 }, (_, i) => [`p${i}.bin`, bytesOf(i, 2 << 20)]));
  const replacement = join(folder, "p0.bin");
  writeFileSync(replacement, "new");
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  await drop(page, [replacement]);
  await page.waitForSelector("#patch:not([hidden])");
  await runAndWait(page, async () => {
    await page.click("#patch-save");
    await page.waitForFunction(() => !document.querySelector("#run").hidden);
    assert.equal(await page.isDisabled("#save-zip"), true);
    await page.click("#stop");
  }, "patch-stopped");
  assert.match(await page.textContent("#patch-line"), /^stopped; nothing was saved$/);
  assert.deepEqual(await privateNames(page), []);

  // Finished, the scratch file goes too.
  await runAndWait(page, () => page.click("#patch-save"), "patched");
  assert.deepEqual(await privateNames(page), ["saved-big.pbx"]);
  await page.context().close();
});

test("a patch is checked before any dialog: a refusal names the file and the page's box", async () => {
  const archive = pbxArchive(folder, "small.pbx", [["a.txt", Buffer.from("a")]]);
  const added = join(folder, "新しい.txt");
  writeFileSync(added, "new");
  const page = await openPage(browser, server.origin, { locale: "ja-JP" });
  await openArchive(page, archive);
  await drop(page, [added]);
  await page.waitForSelector("#patch:not([hidden])");
  await runAndWait(page, () => page.click("#patch-save"), "patch-refused");
  const line = await page.textContent("#patch-line");
  assert.match(line, /^新しい\.txt: small\.pbx にこの名前のエントリがありません \(「ほかのファイルを新しいエントリとして追加する」で追加します\)$/);
  assert.deepEqual(await privateNames(page), [], "a dialog was shown, or the scratch file stayed");
  await page.context().close();
});

test("what is saved is what is shown and chosen, and the page says how many first", async () => {
  const archive = pbxArchive(folder, "sixteen.pbx", Array.from({ length: 16 }, (_, i) =>
    [`f${i + 1}.${i % 5 === 0 ? "bin" : "txt"}`, bytesOf(i, 100 + i)]));
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  assert.match(await page.textContent("#counts"), /^16 shown, 16 chosen: 16 to save$/);
  await page.fill("#includes", "*.bin");
  await page.waitForFunction(() => document.querySelectorAll("#list-space .row").length === 4);
  assert.match(await page.textContent("#counts"), /^4 shown, 16 chosen: 4 to save$/);
  await page.click("#list-space .row[data-index='5'] input");
  assert.match(await page.textContent("#counts"), /^4 shown, 15 chosen: 3 to save$/);

  await runAndWait(page, () => page.click("#save-folder"), "done");
  const expected = pbxExtract(archive, join(folder, "sixteen-pbx"), "-i", "f1.bin", "-i", "f11.bin", "-i", "f16.bin");
  const written = await privateFiles(page, "picked-folder");
  assert.deepEqual([...written.keys()].sort(), [...expected.keys()].sort());
  for (const [path, bytes] of expected) assert.ok(written.get(path).equals(bytes), path);

  // A pattern that matches nothing: nothing to save, and no way to start.
  await page.fill("#includes", "*.none");
  await page.waitForFunction(() => document.querySelectorAll("#list-space .row").length === 0);
  assert.match(await page.textContent("#counts"), /: 0 to save$/);
  assert.equal(await page.isDisabled("#save-zip"), true);
  assert.equal(await page.isDisabled("#save-folder"), true);

  // A pattern that holds a space, in quotes.
  await page.fill("#includes", '"f1 *" f2.txt');
  await page.waitForFunction(() => document.querySelectorAll("#list-space .row").length === 1);
  await page.context().close();
});

test("a failed write is counted and worded in Japanese: what was written, what failed, what was not tried", async () => {
  const names = Array.from({ length: 16 }, (_, i) => (i === 10 ? "ソ" : `e${String(i + 1).padStart(2, "0")}.bin`));
  const archive = pbxArchive(folder, "blocked.pbx", names.map((name, i) => [name, bytesOf(i, 1000)]));
  const page = await openPage(browser, server.origin, { locale: "ja-JP" });
  await openArchive(page, archive);
  await page.evaluate(async () => {
    const picked = await (await navigator.storage.getDirectory()).getDirectoryHandle("picked-folder", { create: true });
    await picked.getDirectoryHandle("ソ", { create: true });  // a folder where entry 11's file goes
  });
  await runAndWait(page, () => page.click("#save-folder"), "done");
  const summary = await page.textContent("#summary-line");
  assert.match(summary, /^10 個書きました .*失敗 1 個$/);
  const failures = await texts(page, "#failures li");
  assert.deepEqual(failures, [
    "エントリ 11 'ソ': 書き込めません: 同じ名前のフォルダかファイルがじゃまをしています",
    "選んだエントリのうち 5 個は試していません",
  ]);
  for (const text of [summary, ...failures]) assert.doesNotMatch(text, /[a-z]{4,}/, text);
  const written = await privateFiles(page, "picked-folder");
  assert.deepEqual([...written.keys()].sort(), names.slice(0, 10));
  await page.screenshot({ path: join(webBuild, "web-failure-ja.png"), fullPage: true });
  await page.context().close();
});

test("names that decode alike are marked, and the later replaces the earlier with a warning", async () => {
  const bytes = [Buffer.from("first"), Buffer.from("second"), Buffer.from("third"), Buffer.from("fourth")];
  const names = [Buffer.from("bad\x80.txt", "latin1"), Buffer.from("bad\xFD.txt", "latin1"),
    Buffer.from([0xfa, 0x40, 0x2e, 0x74, 0x78, 0x74]), Buffer.from([0xee, 0xef, 0x2e, 0x74, 0x78, 0x74])];
  const start = 16 + 16 * names.length;
  let end = start;
  const archive = rawArchive(join(folder, "alike.pbx"), names.map((name, i) => ({ name, end: (end += bytes[i].length) })),
    Buffer.concat(bytes));
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  const notes = await texts(page, "#list-space .note");
  assert.deepEqual(notes, [2, 1, 4, 3].map((n) => `same file name as entry ${n}; the later one is saved`));

  const listed = await texts(page, "#list-space .name");
  const warnings = [
    `warning: entry 2 '${listed[1]}': same name as entry 1, which it overwrites`,
    "warning: entry 4 'ⅰ.txt': same name as entry 3, which it overwrites",
  ];
  await runAndWait(page, () => page.click("#save-folder"), "done");
  const written = await privateFiles(page, "picked-folder");
  assert.deepEqual([...written.keys()].sort(), ["bad\uFFFD.txt", "ⅰ.txt"]);
  assert.equal(written.get("bad\uFFFD.txt").toString(), "second");
  assert.equal(written.get("ⅰ.txt").toString(), "fourth");
  assert.deepEqual(await texts(page, "#failures li"), warnings);

  await runAndWait(page, () => page.click("#save-zip"), "done");
  const zip = join(folder, "alike.zip");
  writeFileSync(zip, await privateFile(page, "saved-alike.zip"));
  const inZip = execFileSync("python3", ["-c", `import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist(): print(i.filename, z.read(i).decode())`, zip], { encoding: "utf8" });
  assert.equal(inZip, "bad\uFFFD.txt second\nⅰ.txt fourth\n");
  assert.match(await page.textContent("#summary-line"), /written 2 .*skipped 2/);
  await page.context().close();
});

test("while a run goes, nothing that starts another or changes the choice can be used", async () => {
  const page = await openPage(browser, server.origin);
  await openArchive(page, longArchive("long-controls.pbx"));
  const other = pbxArchive(folder, "other.pbx", [["o.txt", Buffer.from("o")]]);
  const controls = ["#save-folder", "#save-zip", "#choose-all", "#choose-none", "#choose-shown", "#includes",
    "#excludes", "#code-page", "#pick", "#list-space .row input"];
  await runAndWait(page, async () => {
    await page.click("#save-folder");
    await entriesDone(page, 2);
    for (const selector of controls) assert.equal(await page.isDisabled(selector), true, selector);
    // Clicks that would change the choice change nothing.
    await page.$eval("#choose-none", (button) => button.click());
    await page.$eval("#list-space .row input", (box) => box.click());
    await drop(page, [other]);
    await page.waitForFunction(() => document.querySelector("#problem").textContent);
    assert.match(await page.textContent("#problem"), /^other\.pbx: not opened while a run goes/);
    await page.click("#stop");
  }, "done");
  for (const selector of controls) assert.equal(await page.isDisabled(selector), false, selector);
  assert.match(await page.textContent("#counts"), /120 chosen/);
  await page.context().close();
});

test("the Note and the save agree on the bound of 0xFF a save writes", async () => {
  // Two entries cut short: the first lacks 40 MiB, within the 64 MiB of
  // pbx extract's default --max-fill, the second 30 MiB more, past it.
  const start = 16 + 16 * 2;
  const archive = rawArchive(join(folder, "cut-short.pbx"), [
    { name: Buffer.from("first.bin"), end: start + (40 << 20) },
    { name: Buffer.from("second.bin"), end: start + (70 << 20) },
  ]);
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  const notes = await texts(page, "#list-space .note");
  assert.match(notes[0], /^41,943,040 bytes missing from the archive, written as 0xFF$/);
  assert.match(notes[1], /more 0xFF than a save writes \(64\.0 MiB in all\), not saved$/);
  await runAndWait(page, () => page.click("#save-folder"), "done");
  assert.deepEqual([...(await privateFiles(page, "picked-folder")).keys()], ["first.bin"]);
  assert.match(await page.textContent("#summary-line"), /written 1 .*failed 1$/);
  // Without the first, the second is within the bound.
  await page.click("#list-space .row[data-index='0'] input");
  assert.match((await texts(page, "#list-space .note"))[1], /written as 0xFF$/);
  // More allowed, as --max-fill allows it: the Notes and the save follow.
  await page.click("#list-space .row[data-index='0'] input");
  await page.fill("#max-fill", "100");
  await page.dispatchEvent("#max-fill", "change");
  assert.match((await texts(page, "#list-space .note"))[1], /written as 0xFF$/);
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("picked-folder", { recursive: true }));
  await runAndWait(page, () => page.click("#save-folder"), "done");
  const saved = await privateFiles(page, "picked-folder");
  assert.deepEqual([...saved.keys()].sort(), ["first.bin", "second.bin"]);
  assert.equal(saved.get("second.bin").length, 30 << 20);
  await page.context().close();
});

test("one entry is saved under its exact name, spaces and all, its bytes as they are", async () => {
  const archive = pbxArchive(folder, "one.pbx", [[" a  b.txt ", Buffer.from("looks like text\n")], ["x.bin", Buffer.from("x")]]);
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  await runAndWait(page, () => page.locator("#list-space .row .name").first().click(), "done");
  assert.equal((await privateFile(page, "saved- a  b.txt ")).toString(), "looks like text\n");
  assert.deepEqual(await privateNames(page), ["saved- a  b.txt "]);
  await page.context().close();
});

test("an archive given the moment the page has loaded waits for the engine, and its names come out right", async () => {
  const archive = pbxArchive(folder, "early.pbx", [["表.txt", Buffer.from("表")], ["ソース.bin", Buffer.from("s")]]);
  for (const give of [pick, (page, path) => drop(page, [path])]) {
    const page = await openPageAtOnce(browser, server.origin);
    await give(page, archive);
    await waitForState(page, "opened");
    assert.deepEqual(await texts(page, "#list-space .name"), ["表.txt", "ソース.bin"]);
    assert.equal(await page.inputValue("#code-page"), "932");
    await page.context().close();
  }
});

// ---- Large entries, streamed ----

// The SHA-256 of a file of the origin-private file system, worked out in
// the page: a large file need not cross over.
const privateDigest = (page, path) => page.evaluate(async (path) => {
  let handle = await navigator.storage.getDirectory();
  const parts = path.split("/");
  for (const part of parts.slice(0, -1)) handle = await handle.getDirectoryHandle(part);
  const file = await (await handle.getFileHandle(parts[parts.length - 1])).getFile();
  const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}, path);
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// A large entry and two small ones; the worker holds a chunk of it at a
// time (its hook tells the largest it held and the engine's heap).
function largeArchive(name, size) {
  const large = bytesOf(7, size);
  return { large, archive: pbxArchive(folder, name, [["a.txt", Buffer.from("a")], ["large.bin", large],
    ["z.txt", Buffer.from("z")]]) };
}
const heldByWorker = (page) => page.evaluate(() => window.pbxPage.marks.held);
const fewMiB = 24 << 20;

test("a large entry goes into a folder and into a zip whole, never held whole by the worker", async () => {
  const size = 64 << 20;
  const { large, archive } = largeArchive("large.pbx", size);
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);

  await runAndWait(page, () => page.click("#save-folder"), "done");
  assert.equal(await privateDigest(page, "picked-folder/large.bin"), sha256(large));
  const intoFolder = await heldByWorker(page);
  assert.ok(intoFolder.buffer + intoFolder.heap < fewMiB, JSON.stringify(intoFolder));

  await runAndWait(page, () => page.click("#save-zip"), "done");
  const zip = join(folder, "large.zip");
  writeFileSync(zip, await privateFile(page, "saved-large.zip"));
  const expected = join(folder, "large-pbx");
  pbxExtract(archive, expected);
  execFileSync("python3", [join(repo, "tests/web/page/check_zip.py"), zip, expected], { stdio: "inherit" });
  const intoZip = await heldByWorker(page);
  assert.ok(intoZip.buffer + intoZip.heap < fewMiB, JSON.stringify(intoZip));
  await page.context().close();
});

test("a stop in the middle of a large entry leaves no part of it, in a folder or a zip", async () => {
  const { archive } = largeArchive("stop-large.pbx", 256 << 20);
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  for (const [button, stoppedLine] of [["#save-folder", /^stopped after entry 1 'a\.txt'\n?/],
    ["#save-zip", /^stopped after entry 1 'a\.txt'; stop-large\.zip was not saved/]]) {
    await runAndWait(page, async () => {
      await page.click(button);
      await page.waitForFunction(() => !document.querySelector("#run").hidden);
      await page.waitForTimeout(400);
      await page.click("#stop");
    }, "done");
    const summary = await page.textContent("#summary-line");
    assert.match(summary, stoppedLine);
    assert.match(summary, /written 1 /);
  }
  assert.deepEqual([...(await privateFiles(page, "picked-folder")).keys()], ["a.txt"]);
  assert.ok(!(await privateNames(page)).includes("saved-stop-large.zip"));
  await page.context().close();
});

// The picked file changes on the disk once listed: the browser refuses
// to read it any more, and the entry that meets the refusal leaves no file
// (not even an empty one) behind, in a folder or a zip.
test("an archive that cannot be read any more leaves no file of the entry that met it", async () => {
  const { archive } = largeArchive("changed.pbx", 8 << 20);
  const page = await openPage(browser, server.origin);
  await openArchive(page, archive);
  truncateSync(archive, 1000);
  await runAndWait(page, () => page.click("#save-folder"), "done");
  assert.match(await page.textContent("#summary-line"), /failed 1/);
  // a.txt's byte may have come in with the directory's block, read before
  // the change; whatever is there is whole.
  const left = await privateFiles(page, "picked-folder").catch(() => new Map());
  assert.ok(!left.has("large.bin"));
  for (const [name, bytes] of left) assert.equal(bytes.toString(), name === "a.txt" ? "a" : "z", name);
  await page.context().close();
});

// ---- Downloads streamed by the service worker ----

// A page as a browser without a save dialog has it (Firefox, Safari),
// once its service worker runs it: a zip and one entry are downloads that
// the service worker streams.
async function pageWithoutSaveDialog(watch) {
  const context = await browser.newContext({ acceptDownloads: true });
  if (watch) watch(context);
  await context.addInitScript(() => { delete window.showSaveFilePicker; });
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  await waitForState(page, "ready");
  await page.evaluate(() => navigator.serviceWorker.ready);
  if (!(await page.evaluate(() => !!navigator.serviceWorker.controller))) {
    await page.reload();
    await waitForState(page, "ready");
  }
  return page;
}

test("without a save dialog a zip and one entry are downloads streamed from the page's own origin", async () => {
  const requests = [];
  const page = await pageWithoutSaveDialog((context) => context.on("request", (request) => requests.push(request.url())));
  const { large, archive } = largeArchive("streamed.pbx", 24 << 20);
  await openArchive(page, archive);

  const [zipDownload] = await Promise.all([page.waitForEvent("download"), runAndWait(page, () => page.click("#save-zip"), "done")]);
  assert.equal(zipDownload.suggestedFilename(), "streamed.zip");
  assert.match(zipDownload.url(), new RegExp(`^${server.origin}/download/`));
  const zip = join(folder, "streamed.zip");
  await zipDownload.saveAs(zip);
  const expected = join(folder, "streamed-pbx");
  pbxExtract(archive, expected);
  execFileSync("python3", [join(repo, "tests/web/page/check_zip.py"), zip, expected], { stdio: "inherit" });

  const [oneDownload] = await Promise.all([page.waitForEvent("download"),
    runAndWait(page, () => page.click("#list-space .row[data-index='1'] .name"), "done")]);
  assert.equal(oneDownload.suggestedFilename(), "large.bin");
  const one = join(folder, "streamed-large.bin");
  await oneDownload.saveAs(one);
  assert.equal(sha256(readFileSync(one)), sha256(large));
  const held = await heldByWorker(page);
  assert.ok(held.buffer + held.heap < fewMiB, JSON.stringify(held));

  // A stopped zip's download fails: the browser never has it as complete.
  await openArchive(page, largeArchive("streamed-stop.pbx", 256 << 20).archive);
  const [stopped] = await Promise.all([page.waitForEvent("download"), runAndWait(page, async () => {
    await page.click("#save-zip");
    await page.waitForFunction(() => !document.querySelector("#run").hidden);
    await page.waitForTimeout(200);
    await page.click("#stop");
  }, "done")]);
  assert.ok(await stopped.failure(), "the stopped zip's download did not fail");
  assert.match(await page.textContent("#summary-line"), /streamed-stop\.zip was not saved/);

  for (const url of requests) assert.ok(url.startsWith(`${server.origin}/`), url);
  await page.context().close();
});
