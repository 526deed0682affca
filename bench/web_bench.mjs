// The page's timings in headless Chromium, measured in the page itself
// (performance.now), each beside its floor in the same run and the same
// browser, in turns. Prints one line per timed run, "NAME SECONDS", and
// "held NAME BYTES" for what the worker held; bench/web_bench.sh reports.
//
// Usage: node bench/web_bench.mjs MANY_ARCHIVE BIG_ARCHIVE RUNS
//   list     the 8191 entries of MANY_ARCHIVE shown after a drop
//   folder   BIG_ARCHIVE saved into a folder (the private file system
//            stands in for the picked one), against
//   folder_floor  a minimal page's loop: each entry's bytes read from the
//            same File, then getFileHandle, createWritable, write, close
//   zip      BIG_ARCHIVE saved as a zip, against
//   zip_floor     the same bytes through the zip library alone (stored
//            entries, a Blob per entry, as the page keeps them)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, drop, pick, repo, serve, waitForState } from "../tests/web/page/support.mjs";

const [many, big, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);

// The zip library as a script of its own, for the floor's worker.
const zipLibrary = execFileSync(join(repo, "web/node_modules/.bin/esbuild"),
  ["--bundle", "--format=iife", "--global-name=fflate", "--minify", "--log-level=warning",
    join(repo, "web/node_modules/fflate/esm/browser.js")], { encoding: "utf8" });

// A profile on the disk: a fresh context of its own would keep the private
// file system in memory, with a quota far below 1 GiB.
const server = await serve();
const profile = mkdtempSync(join(process.env.WORK || tmpdir(), "chromium-profile-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
await context.addInitScript(() => {
  window.showDirectoryPicker = async () => {
    const root = await navigator.storage.getDirectory();
    return root.getDirectoryHandle("picked-folder", { create: true });
  };
});
const page = context.pages()[0] || (await context.newPage());
page.on("pageerror", (error) => console.error("page error:", error.message));
await page.goto(`${server.origin}/`);
await waitForState(page, "ready");

const say = (name, seconds) => console.log(`${name} ${seconds.toFixed(4)}`);

async function timeList() {
  await page.evaluate(() => { document.body.dataset.state = "waiting"; });
  await drop(page, [many]);
  await waitForState(page, "opened");
  return page.evaluate(() => (window.pbxPage.marks.listShownAt - window.pbxPage.marks.dropAt) / 1000);
}

async function clearFolder() {
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle("picked-folder", { create: true });
    for await (const name of folder.keys()) await folder.removeEntry(name, { recursive: true });
  });
}

async function timePage(button) {
  await clearFolder();
  await page.evaluate(() => { document.body.dataset.state = "acting"; });
  await page.click(button);
  // Should the folder not be empty after all, the page asks once.
  const asked = page.waitForSelector("#existing[open]", { timeout: 0 })
    .then(() => page.click("#existing button[value='replace']")).catch(() => {});
  await waitForState(page, "done");
  void asked;
  const { runStartedAt, runEndedAt, held } = await page.evaluate(() => window.pbxPage.marks);
  return { seconds: (runEndedAt - runStartedAt) / 1000, held };
}

// The floors run in a worker of their own, as the page's work does, and
// read each entry where the directory puts it (one after the other from
// the end of the directory, as pbx create writes them) with the same
// synchronous reader. The bench serves that worker itself.
const floorWorker = `
importScripts("floor-zip-library.js");
self.onmessage = async ({ data: { kind, file, sizes } }) => {
  const reader = new FileReaderSync();
  const started = performance.now();
  let at = 16 + 16 * sizes.length;
  const next = (size) => new Uint8Array(reader.readAsArrayBuffer(file.slice(at, (at += size))));
  if (kind === "folder") {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle("picked-folder", { create: true });
    for (let i = 0; i < sizes.length; i++) {
      const bytes = next(sizes[i]);
      const writable = await (await folder.getFileHandle("e" + i, { create: true })).createWritable();
      await writable.write(bytes);
      await writable.close();
    }
  } else {
    const blobs = [];
    let parts = [];
    const zip = new fflate.Zip((error, chunk) => parts.push(chunk));
    for (let i = 0; i < sizes.length; i++) {
      const stored = new fflate.ZipPassThrough("e" + i);
      zip.add(stored);
      stored.push(next(sizes[i]), true);
      blobs.push(new Blob(parts));
      parts = [];
    }
    zip.end();
    blobs.push(new Blob(parts));
    new Blob(blobs, { type: "application/zip" });
  }
  self.postMessage((performance.now() - started) / 1000);
};`;
await context.route("**/floor-worker.js", (route) =>
  route.fulfill({ body: floorWorker, contentType: "text/javascript" }));
await context.route("**/floor-zip-library.js", (route) =>
  route.fulfill({ body: zipLibrary, contentType: "text/javascript" }));

async function timeFloor(kind) {
  await clearFolder();
  return page.evaluate(async (kind) => {
    const { lastFile: file, entries } = window.pbxPage.state;
    const worker = new Worker("floor-worker.js");
    const seconds = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data);
      worker.postMessage({ kind, file, sizes: entries.map((entry) => entry.size) });
    });
    worker.terminate();
    return seconds;
  }, kind);
}

try {
  for (let i = 0; i < runs + 1; i++) {
    const seconds = await timeList();
    if (i > 0) say("list", seconds);  // the first is the warm-up
  }
  await page.evaluate(() => { document.body.dataset.state = "waiting"; });
  await pick(page, big);
  await waitForState(page, "opened");
  // A warm-up of each, then rounds in turns, the page first in one round
  // and last in the next.
  const pairs = [
    ["folder", () => timePage("#save-folder"), "folder_floor", () => timeFloor("folder")],
    ["zip", () => timePage("#save-zip"), "zip_floor", () => timeFloor("zip")],
  ];
  for (const [name, pageRun, floorName, floorRun] of pairs) {
    await pageRun();
    await floorRun();
    for (let i = 0; i < runs; i++) {
      const order = i % 2 === 0 ? ["page", "floor"] : ["floor", "page"];
      for (const which of order) {
        if (which === "page") {
          const { seconds, held } = await pageRun();
          say(name, seconds);
          console.log(`held ${name} ${held.heap + held.buffer + held.window}`);
        } else {
          say(floorName, await floorRun());
        }
      }
    }
  }
} finally {
  await clearFolder().catch(() => {});
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
