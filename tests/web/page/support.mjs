// What the page's browser tests and its benchmark share: the built site
// served on 127.0.0.1, headless Chromium through playwright-core, archives
// made by pbx or byte by byte, and the files the page wrote read back.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const require = createRequire(join(repo, "web/package.json"));
export const { chromium } = require("playwright-core");

export const webBuild = resolve(process.env.PBX_WEB_BUILD || join(repo, "build-web"));
export const site = join(webBuild, "site");
export const pbx = resolve(process.env.PBX || join(repo, "build/cli/pbx"));

export function scratch(name) {
  const folder = join(webBuild, "web-test");
  mkdirSync(folder, { recursive: true });
  return mkdtempSync(join(folder, `${name}-`));
}

// ---- The server and the browser ----

export async function serve() {
  const server = spawn("python3", [join(repo, "scripts/web-serve.py"), site, "--port", "0", "--quiet"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const origin = await new Promise((resolveOrigin, reject) => {
    let said = "";
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:\d+/);
      if (found) resolveOrigin(found[0]);
    });
    server.on("exit", (code) => reject(new Error(`the server ended (${code})`)));
  });
  return { origin, close: () => server.kill() };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox"],
  });
}

// The folder and save pickers, which headless Chromium cannot drive, stood
// in for by the origin-private file system (handles of the same types).
// Text that holds kana or kanji; a name's bytes in CP932, through iconv.
export const japanese = /[\u3040-\u30ff\u4e00-\u9fff]/;
export const cp932 = (text) => Buffer.from(execFileSync("iconv", ["-f", "UTF-8", "-t", "CP932"], { input: text }));

export function standInPickers() {
  window.showDirectoryPicker = async () => {
    const root = await navigator.storage.getDirectory();
    return root.getDirectoryHandle("picked-folder", { create: true });
  };
  window.showSaveFilePicker = async ({ suggestedName }) => {
    const root = await navigator.storage.getDirectory();
    return root.getFileHandle(`saved-${suggestedName}`, { create: true });
  };
}

// A page of the site in a context of its own (its own private file
// system), in the language asked for, with the folder and save pickers
// stood in for by the origin-private file system: headless Chromium cannot
// drive the real ones, and the handles are of the same types.
export async function openPage(browser, origin, { locale = "en-US", watch = () => {} } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true });
  watch(context);
  await context.addInitScript(standInPickers);
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(`${origin}/`);
  await waitForState(page, "ready");
  return page;
}

// Waits until the page is in one of the states; a failure it was not
// waiting for ends the wait at once, with the page's words for it.
export async function waitForState(page, ...states) {
  const ends = [...states, "failed"];
  await page.waitForFunction((wanted) => wanted.includes(document.body.dataset.state), ends, {
    timeout: 120000,
  });
  const state = await page.evaluate(() => document.body.dataset.state);
  if (!states.includes(state)) throw new Error(`the page failed: ${await page.textContent("#problem")}`);
  return state;
}

// Does what starts a run and waits for the run's end: the state the page
// is in from an earlier run must not pass for this one's.
export async function runAndWait(page, action, ...states) {
  await page.evaluate(() => { document.body.dataset.state = "acting"; });
  await action();
  return waitForState(page, ...states);
}

// ---- Giving the page files ----

export async function pick(page, path) {
  await page.setInputFiles("#pick", path);
}

// A drop as the browser makes it: a DataTransfer holding the files, sent
// to the page's body. The files' bytes go in as base64.
export async function drop(page, paths) {
  const files = paths.map((path) => ({
    name: path.split("/").pop(),
    base64: readFileSync(path).toString("base64"),
  }));
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

// ---- Archives ----

export function pbxRun(...args) {
  return execFileSync(pbx, args, { encoding: "utf8" });
}

// Files NAME -> bytes written into a new folder, then packed by pbx create.
export function pbxArchive(folder, name, files) {
  const source = join(folder, `${name}-files`);
  mkdirSync(source, { recursive: true });
  const paths = [];
  for (const [fileName, bytes] of files) {
    writeFileSync(join(source, fileName), bytes);
    paths.push(join(source, fileName));
  }
  const archive = join(folder, name);
  pbxRun("create", archive, ...paths);
  return archive;
}

// An archive byte by byte, for what pbx create refuses to make: names that
// leave the folder, entries past the end. entries: [{ name: bytes, end }],
// data: what follows the directory, where the first entry starts.
export function rawArchive(path, entries, data = Buffer.alloc(0)) {
  const head = Buffer.alloc(16 + 16 * entries.length);
  head.write("Pandora.box\0", 0, "latin1");
  head.writeUInt32LE(head.length, 12);
  entries.forEach(({ name, end }, i) => {
    Buffer.from(name).copy(head, 16 + 16 * i, 0, 12);
    head.writeUInt32LE(end, 16 + 16 * i + 12);
  });
  writeFileSync(path, Buffer.concat([head, data]));
  return path;
}

export function bytesOf(seed, size) {
  const bytes = Buffer.alloc(size);
  let x = seed * 2654435761 + 1;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

// What pbx extract writes: relative path -> bytes.
export function pbxExtract(archive, folder, ...options) {
  try {
    execFileSync(pbx, ["extract", "-q", "--keep-going", "-o", folder, ...options, archive], { stdio: "ignore" });
  } catch {
    // refused entries fail pbx too; what it wrote is what counts here
  }
  return filesUnder(folder);
}

export function filesUnder(folder) {
  const files = new Map();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else files.set(relative(folder, path), readFileSync(path));
    }
  };
  walk(folder);
  return files;
}

// Everything under a folder of the page's private file system, as
// relative path -> bytes.
export async function privateFiles(page, folderName) {
  const files = await page.evaluate(async (folderName) => {
    const root = await navigator.storage.getDirectory();
    const found = [];
    const walk = async (dir, prefix) => {
      for await (const [name, handle] of dir.entries()) {
        if (handle.kind === "directory") await walk(handle, `${prefix}${name}/`);
        else {
          const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
          let text = "";
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          found.push([prefix + name, btoa(text)]);
        }
      }
    };
    await walk(await root.getDirectoryHandle(folderName), "");
    return found;
  }, folderName);
  return new Map(files.map(([path, base64]) => [path, Buffer.from(base64, "base64")]));
}

export async function privateFile(page, name) {
  const base64 = await page.evaluate(async (name) => {
    const root = await navigator.storage.getDirectory();
    const bytes = new Uint8Array(await (await (await root.getFileHandle(name)).getFile()).arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, name);
  return Buffer.from(base64, "base64");
}

export function removeScratch(folder) {
  rmSync(folder, { recursive: true, force: true });
}

// A page of the site as openPage makes it, but handed over the moment the
// document has loaded, before its engine is ready: what a user who drops a
// file at once meets.
export async function openPageAtOnce(browser, origin, { locale = "en-US" } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true });
  await context.addInitScript(standInPickers);
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(`${origin}/`, { waitUntil: "domcontentloaded" });
  return page;
}

// The names of the files at the top of the page's private file system.
export async function privateNames(page) {
  return page.evaluate(async () => {
    const names = [];
    for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
    return names.sort();
  });
}
