// The page as a person uses it, in headless Chromium: open by the picker
// or a drop, list, filter, choose, save into a folder, as a zip or one
// entry alone, stop, patch; in English and Japanese; and what it sends over
// the network (nothing but its own files). Every file the page writes is
// compared with what pbx writes from the same archive.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import {
  bytesOf, cp932, drop, japanese, launch, openPage, pbxArchive, pbxExtract, pbxRun, pick, privateFile,
  privateFiles, rawArchive, repo, runAndWait, scratch, serve, waitForState, webBuild,
} from "./support.mjs";

let server;
let browser;
let folder;

before(async () => {
  server = await serve();
  browser = await launch();
  folder = scratch("page");
});
after(async () => {
  await browser?.close();
  server?.close();
});


function assertSameFiles(actual, expected) {
  assert.deepEqual([...actual.keys()].sort(), [...expected.keys()].sort());
  for (const [path, bytes] of expected) assert.ok(actual.get(path).equals(bytes), `${path}: bytes differ`);
}

const texts = (page, selector) => page.$$eval(selector, (cells) => cells.map((cell) => cell.textContent));

function saveToFolder(page) {
  return runAndWait(page, () => page.click("#save-folder"), "done");
}

// A small archive with Japanese names, one of them with a second byte of
// 0x5C (ソ), and an entry large enough to come in several chunks.
function japaneseArchive(name) {
  return pbxArchive(folder, name, [
    ["a.txt", Buffer.from("plain\n")],
    ["表.txt", Buffer.from("表\n")],
    ["ソース.bin", bytesOf(1, 3 * 1048576 + 7)],
  ]);
}

test("opens by the picker in English and by a drop in Japanese, with every name as pbx lists it", async () => {
  const archive = japaneseArchive("names.pbx");
  const listed = JSON.parse(pbxRun("list", "--json", archive)).map((entry) => entry.name);

  const english = await openPage(browser, server.origin);
  await pick(english, archive);
  await waitForState(english, "opened");
  assert.deepEqual(await texts(english, "#list-space .name"), listed);
  assert.equal(await english.getAttribute("html", "lang"), "en");
  for (const selector of ["#choose-all", "#save-zip", "#counts", "#list-head"])
    assert.doesNotMatch(await english.textContent(selector), japanese, selector);

  const japanesePage = await openPage(browser, server.origin, { locale: "ja-JP" });
  await drop(japanesePage, [archive]);
  await waitForState(japanesePage, "opened");
  assert.deepEqual(await texts(japanesePage, "#list-space .name"), listed);
  assert.equal(await japanesePage.getAttribute("html", "lang"), "ja");
  for (const selector of ["#choose-all", "#save-zip", "#counts", "#list-head"])
    assert.match(await japanesePage.textContent(selector), japanese, selector);
  await english.context().close();
  await japanesePage.context().close();
});

test("8191 entries are listed at once, and only the rows in view are in the document", async () => {
  const files = Array.from({ length: 8191 }, (_, i) => [`f${String(i + 1).padStart(4, "0")}.bin`, bytesOf(i, i % 97)]);
  const archive = pbxArchive(folder, "many.pbx", files);
  const page = await openPage(browser, server.origin, { locale: "ja-JP" });
  await drop(page, [archive]);
  await waitForState(page, "opened");
  assert.match(await page.textContent("#counts"), /8,191/);
  const rowsInDocument = await page.$$eval("#list-space .row", (rows) => rows.length);
  assert.ok(rowsInDocument < 80, `${rowsInDocument} rows in the document`);

  await page.$eval("#list", (list) => { list.scrollTop = list.scrollHeight / 2; });
  await page.waitForFunction(() => [...document.querySelectorAll("#list-space .number")].some((n) => n.textContent === "4096"));
  await page.screenshot({ path: join(webBuild, "web-list.png"), fullPage: true });
  await page.$eval("#list", (list) => { list.scrollTop = list.scrollHeight; });
  await page.waitForFunction(() => [...document.querySelectorAll("#list-space .number")].some((n) => n.textContent === "8191"));
  await page.context().close();
});

test("the filter takes pbx's patterns, the shown entries are chosen, and the zip holds what pbx extracts", async () => {
  const archive = pbxArchive(folder, "mixed.pbx", [
    ["a1.txt", Buffer.from("a1")], ["a2.txt", Buffer.from("a2")], ["b1.bin", bytesOf(2, 5000)],
    ["表.txt", Buffer.from("表")], ["c[1].txt", Buffer.from("c")],
  ]);
  const page = await openPage(browser, server.origin);
  await pick(page, archive);
  await waitForState(page, "opened");
  await page.fill("#includes", "*.txt");
  await page.fill("#excludes", "a2*");
  await page.waitForFunction(() => document.querySelectorAll("#list-space .row").length === 3);
  assert.deepEqual(await texts(page, "#list-space .name"), ["a1.txt", "表.txt", "c[1].txt"]);
  await page.click("#choose-shown");
  assert.match(await page.textContent("#counts"), /3 shown, 3 chosen/);

  // One more, one fewer, by their boxes.
  await page.fill("#includes", "");
  await page.fill("#excludes", "");
  await page.waitForFunction(() => document.querySelectorAll("#list-space .row").length === 5);
  await page.click("#list-space .row[data-index='2'] input");
  await page.click("#list-space .row[data-index='4'] input");
  assert.match(await page.textContent("#counts"), /5 shown, 3 chosen/);

  // Chromium has a save dialog: the zip is streamed into the file picked.
  await runAndWait(page, () => page.click("#save-zip"), "done");
  const zip = join(folder, "mixed.zip");
  writeFileSync(zip, await privateFile(page, "saved-mixed.zip"));
  const expected = join(folder, "mixed-pbx");
  pbxExtract(archive, expected, "-i", "a1.txt", "-i", "b1.bin", "-i", "表.txt");
  execFileSync("python3", [join(repo, "tests/web/page/check_zip.py"), zip, expected], { stdio: "inherit" });

  await page.click("#choose-none");
  assert.match(await page.textContent("#counts"), /5 shown, 0 chosen/);
  await page.click("#choose-all");
  assert.match(await page.textContent("#counts"), /5 shown, 5 chosen/);
  await page.context().close();
});

test("saved into a folder, every byte is pbx extract's; one entry saves alone by a click", async () => {
  const archive = japaneseArchive("folder.pbx");
  const page = await openPage(browser, server.origin);
  await pick(page, archive);
  await waitForState(page, "opened");
  assert.equal(await saveToFolder(page), "done");
  const expected = pbxExtract(archive, join(folder, "folder-pbx"));
  assertSameFiles(await privateFiles(page, "picked-folder"), expected);
  assert.match(await page.textContent("#summary-line"), /^written 3 \(3\.0 MiB, [0-9.]+ s\), skipped 0, filled with 0xFF 0, failed 0$/);

  // Into the file the save dialog gives, under the entry's own name.
  const row = page.locator("#list-space .row", { hasText: "表.txt" });
  await runAndWait(page, () => row.locator(".name").click(), "done");
  assert.ok((await privateFile(page, "saved-表.txt")).equals(expected.get("表.txt")));
  await page.context().close();
});

test("files already in the folder are replaced or kept after one question for the whole run", async () => {
  const archive = japaneseArchive("again.pbx");
  const expected = pbxExtract(archive, join(folder, "again-pbx"));
  const page = await openPage(browser, server.origin);
  await pick(page, archive);
  await waitForState(page, "opened");
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const picked = await root.getDirectoryHandle("picked-folder", { create: true });
    for (const name of ["a.txt", "表.txt"]) {
      const writable = await (await picked.getFileHandle(name, { create: true })).createWritable();
      await writable.write("old");
      await writable.close();
    }
  });
  const answer = (value, there) => runAndWait(page, async () => {
    await page.click("#save-folder");
    await page.waitForSelector("#existing[open]");
    assert.match(await page.textContent("#existing-text"), new RegExp(`^${there} of the chosen`));
    await page.click(`#existing button[value='${value}']`);
  }, "done");
  await answer("keep", 2);
  const kept = await privateFiles(page, "picked-folder");
  assert.equal(kept.get("a.txt").toString(), "old");
  assert.ok(kept.get("ソース.bin").equals(expected.get("ソース.bin")));
  assert.match(await page.textContent("#summary-line"), /written 1 .*skipped 2/);

  await answer("replace", 3);
  assertSameFiles(await privateFiles(page, "picked-folder"), expected);
  await page.context().close();
});

test("unsafe names and missing bytes are marked, refused and filled as pbx does", async () => {
  const data = Buffer.concat([Buffer.from("ok"), Buffer.from("表"), Buffer.from("x"), Buffer.from("y"), Buffer.from("part")]);
  const start = 16 + 16 * 5;
  const archive = rawArchive(join(folder, "odd.pbx"), [
    { name: Buffer.from("ok.bin"), end: start + 2 },
    { name: cp932("表.txt"), end: start + 5 },
    { name: Buffer.from(".."), end: start + 6 },
    { name: Buffer.from("a/b"), end: start + 7 },
    { name: Buffer.from("short.bin"), end: start + data.length + 100 },
  ], data);
  const page = await openPage(browser, server.origin);
  await pick(page, archive);
  await waitForState(page, "opened");
  const notes = await texts(page, "#list-space .note");
  assert.equal(notes[0], "");
  assert.match(notes[2], /leaves the output folder/);
  assert.match(notes[3], /holds a folder separator/);
  assert.match(notes[4], /\b100\b.*0xFF/);
  await saveToFolder(page);
  assertSameFiles(await privateFiles(page, "picked-folder"), pbxExtract(archive, join(folder, "odd-pbx")));
  const failures = await texts(page, "#failures li");
  assert.equal(failures.length, 2);
  assert.match(failures[0], /^entry 3 '\.\.': the name leaves the output folder$/);
  assert.match(await page.textContent("#summary-line"), /written 3 .*filled with 0xFF 1, failed 2/);
  await page.context().close();
});

test("a file that is no archive and an archive cut short are refused with the reason", async () => {
  const notArchive = join(folder, "notes.txt");
  writeFileSync(notArchive, "just some text");
  const whole = japaneseArchive("whole.pbx");
  const cut = join(folder, "cut.pbx");
  execFileSync("sh", ["-c", `head -c 40 '${whole}' > '${cut}'`]);

  for (const [locale, noArchive, cutShort] of [
    ["en-US", /^notes\.txt: not a PBX archive$/, /^cut\.pbx: not a PBX archive: the archive ends inside its directory$/],
    ["ja-JP", /^notes\.txt: PBX アーカイブではありません$/, /^cut\.pbx: .*途中で終わっています$/],
  ]) {
    const page = await openPage(browser, server.origin, { locale });
    await drop(page, [notArchive]);
    assert.equal(await waitForState(page, "failed"), "failed");
    assert.match(await page.textContent("#problem"), noArchive);
    assert.equal(await page.isVisible("#archive"), false);
    await drop(page, [cut]);
    await page.waitForFunction(() => document.querySelector("#problem").textContent.startsWith("cut.pbx"));
    assert.match(await page.textContent("#problem"), cutShort);
    if (locale === "ja-JP") await page.screenshot({ path: join(webBuild, "web-failure.png") });
    await page.context().close();
  }
});

test("a stop ends the run after the entry being written: the files are that run's, complete", async () => {
  const files = Array.from({ length: 120 }, (_, i) => [`e${i + 1}.bin`, bytesOf(i, 512 * 1024 + i)]);
  const archive = pbxArchive(folder, "long.pbx", files);
  const expected = pbxExtract(archive, join(folder, "long-pbx"));
  const page = await openPage(browser, server.origin);
  await pick(page, archive);
  await waitForState(page, "opened");
  await runAndWait(page, async () => {
    await page.click("#save-folder");
    await page.waitForFunction(() => /^[3-9] of|^\d\d+ of/.test(document.querySelector("#run-line").textContent));
    await page.click("#stop");
  }, "done");
  const stopped = (await page.textContent("#summary-line")).match(/^stopped after entry (\d+) 'e\1\.bin'/m);
  assert.ok(stopped, await page.textContent("#summary-line"));
  const last = Number(stopped[1]);
  assert.ok(last < 120, `stopped after ${last}`);
  const written = await privateFiles(page, "picked-folder");
  const wanted = new Map([...expected].filter(([path]) => Number(path.match(/\d+/)[0]) <= last));
  assertSameFiles(written, wanted);
  await page.context().close();
});

test("a patch is pbx update's archive, byte for byte; a file no entry is named like only on request", async () => {
  const archive = japaneseArchive("patch.pbx");
  const changed = join(folder, "patch-files");
  mkdirSync(changed, { recursive: true });
  const replacement = join(changed, "表.txt");
  const added = join(changed, "新.bin");
  writeFileSync(replacement, "new words");
  writeFileSync(added, "added");
  const page = await openPage(browser, server.origin, { locale: "ja-JP" });
  await pick(page, archive);
  await waitForState(page, "opened");
  await drop(page, [replacement, added]);
  await page.waitForSelector("#patch:not([hidden])");
  assert.equal(await page.$$eval("#patch-files li", (items) => items.length), 2);

  await runAndWait(page, () => page.click("#patch-save"), "patch-refused");
  assert.match(await page.textContent("#patch-line"), japanese);

  await page.check("#patch-add");
  await runAndWait(page, () => page.click("#patch-save"), "patched");
  const expected = join(folder, "patch-expected.pbx");
  pbxRun("update", "--add", "-o", expected, archive, replacement, added);
  assert.ok((await privateFile(page, "saved-patch.pbx")).equals(readFileSync(expected)));
  assert.ok(readFileSync(archive).equals(readFileSync(japaneseArchive("patch-again.pbx"))), "the original changed");
  await page.context().close();
});

test("nothing leaves the origin and no request carries the archive's bytes; the policy forbids it", async () => {
  const archive = japaneseArchive("private.pbx");
  const requests = [];
  const watch = (context) => context.on("request", (request) =>
    requests.push({ url: request.url(), method: request.method(), body: request.postDataBuffer() }));
  const page = await openPage(browser, server.origin, { watch });
  const headers = (await page.request.get(`${server.origin}/worker.js`)).headers();
  assert.match(headers["content-security-policy"], /connect-src 'self'/);
  await pick(page, archive);
  await waitForState(page, "opened");
  await runAndWait(page, () => page.click("#save-zip"), "done");
  await saveToFolder(page);
  await drop(page, [join(folder, "private.pbx-files", "表.txt")]);
  await page.waitForSelector("#patch:not([hidden])");
  await runAndWait(page, () => page.click("#patch-save"), "patched");

  const bytes = readFileSync(archive);
  assert.ok(requests.some(({ url }) => url.endsWith(".wasm")), "the engine's requests were not seen");
  for (const { url, method, body } of requests) {
    assert.ok(url.startsWith(`${server.origin}/`) || url.startsWith("blob:"), url);
    assert.equal(method, "GET", url);
    assert.ok(!body || !body.length, `${url} carries ${body && body.length} bytes`);
    assert.ok(!url.includes(bytes.subarray(16, 28).toString("latin1")), url);
  }
  const elsewhere = "http://127.0.0.2:9/";
  assert.equal(await page.evaluate((url) => fetch(url, { method: "POST", body: "x" }).then(() => "sent", () => "blocked"), elsewhere), "blocked");
  for (const worker of page.workers())
    assert.equal(await worker.evaluate((url) => fetch(url, { method: "POST", body: "x" }).then(() => "sent", () => "blocked"), elsewhere), "blocked");
  await page.context().close();
});

test("once opened, the page works offline", async () => {
  const archive = japaneseArchive("offline.pbx");
  const page = await openPage(browser, server.origin);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.context().setOffline(true);
  await page.reload();
  await waitForState(page, "ready");
  await pick(page, archive);
  assert.equal(await waitForState(page, "opened", "failed"), "opened");
  await page.context().close();
});
