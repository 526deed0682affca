// The page's timings and memory in headless Chromium, in a normal
// (persistent) profile kept in a folder on the disk, each timing beside its
// floor in the same run and the same browser, in turns. Prints one line per
// timed run, "NAME SECONDS", and one per memory sample set, "rss NAME KIB"
// (the most resident memory of all the browser's processes together,
// sampled from /proc every 50 ms during the save; "idle" before it);
// bench/web_bench.sh reports.
//
// Usage: node bench/web_bench.mjs MANY_ARCHIVE BIG_ARCHIVE HUGE_ARCHIVE RUNS
//   list     from the page's drop handler taking the 8191 entries of
//            MANY_ARCHIVE to the frame after the list is drawn (the
//            file's handing over by the browser before the handler runs
//            is not in it)
//   folder   BIG_ARCHIVE saved into a folder (the private file system
//            stands in for the picked one), against
//   folder_floor  a minimal worker's loop: each entry's bytes read from the
//            same File, then getFileHandle, createWritable, write, close
//   zip      BIG_ARCHIVE saved as a zip into the file of the save dialog
//            (stood in for the same way), against
//   zip_floor     the same bytes read from the File in 4 MiB slices and
//            written through one createWritable into one file
//   rss      HUGE_ARCHIVE (a 1 GiB entry first) saved as a folder, as a
//            zip, and its 1 GiB entry alone, against the idle tab
import { readFileSync, readdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, drop, pick, serve, standInPickers, waitForState } from "../tests/web/page/support.mjs";

const [many, big, huge, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);

// A profile on the disk: a fresh context of its own would keep the private
// file system in memory, with a quota far below 1 GiB.
const server = await serve();
const profile = mkdtempSync(join(process.env.WORK || tmpdir(), "chromium-profile-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
await context.addInitScript(standInPickers);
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

// Everything the runs saved goes before the next.
async function clearFolder() {
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) await root.removeEntry(name, { recursive: true });
    await root.getDirectoryHandle("picked-folder", { create: true });
  });
}

// The browser's processes: the one started with the profile, and all
// those below it.
function browserProcesses() {
  const parents = new Map();
  let top = null;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      parents.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  // Many of its processes name the profile: the top one is the one whose
  // parent does not.
  const named = new Set();
  for (const pid of parents.keys()) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(`--user-data-dir=${profile}`)) named.add(pid);
    } catch {
      // Gone meanwhile.
    }
  }
  top = [...named].find((pid) => !named.has(parents.get(pid))) || null;
  const tree = new Set(top ? [top] : []);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents)
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grown = true;
      }
  }
  return [...tree];
}

function residentKiB() {
  let sum = 0;
  for (const pid of browserProcesses()) {
    try {
      const match = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+)/m);
      if (match) sum += Number(match[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  return sum;
}

// The most memory while action runs, sampled every 50 ms.
async function peakDuring(action) {
  let peak = residentKiB();
  const timer = setInterval(() => { peak = Math.max(peak, residentKiB()); }, 50);
  try {
    await action();
  } finally {
    clearInterval(timer);
  }
  return Math.max(peak, residentKiB());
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
self.onmessage = async ({ data: { kind, file, sizes } }) => {
  const reader = new FileReaderSync();
  const started = performance.now();
  let at = 16 + 16 * sizes.length;
  const next = (size) => new Uint8Array(reader.readAsArrayBuffer(file.slice(at, (at += size))));
  const root = await navigator.storage.getDirectory();
  if (kind === "folder") {
    const folder = await root.getDirectoryHandle("picked-folder", { create: true });
    for (let i = 0; i < sizes.length; i++) {
      const bytes = next(sizes[i]);
      const writable = await (await folder.getFileHandle("e" + i, { create: true })).createWritable();
      await writable.write(bytes);
      await writable.close();
    }
  } else {
    const writable = await (await root.getFileHandle("floor.zip", { create: true })).createWritable();
    const end = at + sizes.reduce((sum, size) => sum + size, 0);
    while (at < end) await writable.write(next(Math.min(4 << 20, end - at)));
    await writable.close();
  }
  self.postMessage((performance.now() - started) / 1000);
};`;
await context.route("**/floor-worker.js", (route) =>
  route.fulfill({ body: floorWorker, contentType: "text/javascript" }));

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

// PARTS (default all): list, time (folder and zip) and rss, comma-separated.
const parts = new Set((process.env.PARTS || "list,time,rss").split(","));
try {
  for (let i = 0; parts.has("list") && i < runs + 1; i++) {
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
  for (const [name, pageRun, floorName, floorRun] of parts.has("time") ? pairs : []) {
    await pageRun();
    await floorRun();
    for (let i = 0; i < runs; i++) {
      const order = i % 2 === 0 ? ["page", "floor"] : ["floor", "page"];
      for (const which of order) {
        if (which === "page") {
          say(name, (await pageRun()).seconds);
        } else {
          say(floorName, await floorRun());
        }
      }
    }
  }

  // Memory: the tab idle with the archive open, then each save of it.
  if (parts.has("rss")) {
    await page.evaluate(() => { document.body.dataset.state = "waiting"; });
    await pick(page, huge);
    await waitForState(page, "opened");
    await clearFolder();
    await page.waitForTimeout(2000);
    console.log(`rss idle ${await peakDuring(() => page.waitForTimeout(2000))}`);
    const saves = [["rss_folder", "#save-folder"], ["rss_zip", "#save-zip"],
      ["rss_one", "#list-space .row[data-index='0'] .name"]];
    for (const [name, button] of saves) {
      console.log(`rss ${name.slice(4)} ${await peakDuring(() => timePage(button))}`);
      await clearFolder();
    }
  }
} finally {
  await clearFolder().catch(() => {});
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
