// The preview of the selected entry and the gallery of pictures, in every
// engine a user may bring (drivers.mjs): each kind of entry shown as what
// it holds, by its bytes before its name; what does not decode, and what
// passes the bound, in hex; the arrow keys; sound that stops; the gallery
// of 8,191 pictures scrolled end to end; axe-core's rules; and, in
// Chromium, the installed page opening the .pbx a launch hands it.
// ENGINES=chromium,firefox picks engines.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { drivers } from "./drivers.mjs";
import { animatedGif, bmp, oggOpus, png, wav } from "./media.mjs";
import { bytesOf, cp932, japanese, pbxArchive, rawArchive, repo, scratch, serve, site, webBuild } from "./support.mjs";

const engines = (process.env.ENGINES || "chromium,firefox,webkit").split(",");
const axeSource = readFileSync(join(repo, "web/node_modules/axe-core/axe.min.js"), "utf8");
const screens = join(webBuild, "screens");

async function waitFor(page, fn, arg, what, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await sleep(100);
  }
}
const stateIs = (page, state) => waitFor(page, (s) => document.body.dataset.state === s, state, `the page ${state}`, 120000);
const textOf = (page, selector) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);

async function openArchive(driver, origin, archive, options) {
  const page = await driver.open(`${origin}/`, options);
  await stateIs(page, "ready");
  await page.evaluate(() => { document.body.dataset.state = "acting"; });
  await page.setFile("#pick", archive);
  await stateIs(page, "opened");
  return page;
}

// Selects the row of the entry by a click on its number, and waits until
// the preview shows it as what kind.
async function preview(page, index, kind) {
  await page.click(`#list-space .row[data-index='${index}'] .number`);
  const shown = await waitFor(page, (i) => {
    const shown = document.querySelector("#preview-body").dataset.shown;
    return shown && shown.startsWith(`${i}:`) ? shown : null;
  }, index, `the preview of entry ${index + 1}`);
  assert.equal(shown, `${index}:${kind}`, `entry ${index + 1}`);
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScript(axeSource);
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ["violations"] });
    return violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

const sjisText = "日本語のテキスト、表示のソース。\r\n二行目\r\n";
const kinds = [
  // name, bytes, kind, what the preview's first line says
  ["pic.png", png(320, 200), "picture", /^PNG picture, 320 x 200 pixels$/],
  ["pic.bmp", bmp(20, 10), "picture", /^BMP picture, 20 x 10 pixels$/],
  ["anim.gif", animatedGif(16, 8, 3), "picture", /^GIF picture, 16 x 8 pixels$/],
  ["tone.wav", wav(1), "sound", /^WAV sound, 0:01 long$/],
  ["quiet.ogg", oggOpus(2), "sound", /^Ogg sound, 0:02 long$/],
  ["sjis.txt", cp932(sjisText), "text", new RegExp(`^Text, ${sjisText.length} characters$`)],
  ["utf8.dat", Buffer.from("héllo 表\nsecond line\n"), "text", /^Text, 20 characters$/],
  ["bom16.txt", Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("UTF-16 表", "utf16le")]), "text", /^Text, 8 characters$/],
  ["data.bin", Buffer.from(Array.from({ length: 300 }, (_, i) => i & 255)), "hex", /^The first 300 bytes in hex$/],
  ["broken.png", Buffer.concat([png(8, 8).subarray(0, 40), bytesOf(5, 200)]), "hex", /does not decode/],
  ["draw.svg", Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>window.ran = 1</script><circle r="4"/></svg>'),
    "text", /^Text, \d+ characters$/],
  ["mislabel.txt", png(4, 4), "picture", /^PNG picture, 4 x 4 pixels$/],
  ["empty.txt", Buffer.alloc(0), "empty", /^The entry is empty\.$/],
];
const bound = 64 << 20;

let folder;
let kindsArchive;
let bigArchive;
let galleryArchive;
let cutArchive;

for (const engine of engines) {
  describe(`preview in ${engine}`, () => {
    const driver = drivers[engine]();
    let server;
    before(async () => {
      if (!folder) {
        folder = scratch("preview");
        kindsArchive = pbxArchive(folder, "kinds.pbx", kinds.map(([name, bytes]) => [name, bytes]));
        bigArchive = pbxArchive(folder, "big.pbx", [["small.txt", Buffer.from("small")], ["huge.bin", Buffer.alloc(bound + 1, 0x41)]]);
        cutArchive = rawArchive(join(folder, "cut.pbx"), [{ name: Buffer.from("cut.txt"), end: 32 + 109 }],
          Buffer.from("cut short"));
        const tiny = png(2, 2, (x, y) => [x * 200, y * 200, 90], { level: 9 });
        galleryArchive = pbxArchive(folder, "gallery.pbx",
          Array.from({ length: 8191 }, (_, i) => [`p${String(i).padStart(4, "0")}.png`, tiny]));
      }
      server = await serve();
      await driver.start();
    });
    after(async () => {
      await driver.stop();
      server?.close();
    });

    test("each entry is shown as what its bytes hold: pictures, sounds, texts, hex, markup as text", async () => {
      const page = await openArchive(driver, server.origin, kindsArchive);
      for (const [index, [name, , kind, said]] of kinds.entries()) {
        await preview(page, index, kind);
        assert.match(await textOf(page, "#preview-body p"), said, name);
      }
      // The Shift-JIS text in the archive's code page, changeable; the SVG never made an element or ran.
      await preview(page, 5, "text");
      assert.equal(await page.evaluate(() => document.querySelector("#preview-encoding").value), "shift_jis");
      assert.equal(await textOf(page, "#preview-body pre"), sjisText);
      await page.evaluate(() => {
        const select = document.querySelector("#preview-encoding");
        select.value = "windows-1252";
        select.dispatchEvent(new Event("change"));
      });
      assert.doesNotMatch(await textOf(page, "#preview-body pre"), japanese);
      await preview(page, 10, "text");
      assert.match(await textOf(page, "#preview-body"), /SVG: shown as text/);
      assert.match(await textOf(page, "#preview-body pre"), /^<svg xmlns/);
      assert.deepEqual(await page.evaluate(() => [document.querySelectorAll("svg, circle").length, window.ran ?? 0]), [0, 0]);
      // The hex of the binary entry: offset, bytes and their letters.
      await preview(page, 8, "hex");
      assert.match(await textOf(page, "#preview-body pre"), /^00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  \|\.{16}\|\n/);
      assert.match(await textOf(page, "#preview-body pre"), /\n00000040  40 41 42 .* \|@ABCDEFGHIJKLMNO\|/);
      await page.close();
    });

    test("a sound stops when another entry is selected; the arrow keys move the preview", async () => {
      const page = await openArchive(driver, server.origin, kindsArchive);
      await preview(page, 3, "sound");
      await page.evaluate(() => {
        window.played = document.querySelector("#preview-body audio");
        window.played.muted = true;
        return window.played.play().then(() => true, () => true);
      });
      await preview(page, 4, "sound");
      assert.equal(await page.evaluate(() => window.played.paused && !window.played.isConnected), true);

      await page.evaluate(() => document.querySelector("#list-space .row[data-index='0'] input").focus());
      await waitFor(page, () => document.querySelector("#preview-body").dataset.shown === "0:picture", null, "entry 1");
      for (const [key, index] of [["ArrowDown", 1], ["ArrowDown", 2], ["ArrowUp", 1], ["End", kinds.length - 1]]) {
        await page.press(key);
        await waitFor(page, (i) => (document.querySelector("#preview-body").dataset.shown || "").startsWith(`${i}:`), index,
          `${key} to entry ${index + 1}`);
      }
      assert.equal(await page.evaluate(() => document.activeElement.closest(".row").classList.contains("selected")), true);
      await page.close();
    });

    test("an entry over the bound says so and offers its first part in hex; a cut entry what it has", async () => {
      const page = await openArchive(driver, server.origin, bigArchive);
      await preview(page, 1, "over");
      assert.match(await textOf(page, "#preview-body p"), /^64\.0 MiB: more than a preview reads \(64 MiB\)$/);
      await page.click("#preview-body button");
      await waitFor(page, () => document.querySelector("#preview-body").dataset.shown === "1:hex", null, "the hex");
      assert.match(await textOf(page, "#preview-body"), /The first 65,536 bytes in hex/);
      assert.match(await textOf(page, "#preview-body pre"), /^00000000  41 41/);
      await page.close();

      const cut = await openArchive(driver, server.origin, cutArchive);
      await preview(cut, 0, "text");
      assert.match(await textOf(cut, "#preview-body"), /100 bytes missing from the archive: the preview has only the 9 it holds/);
      assert.equal(await textOf(cut, "#preview-body pre"), "cut short");
      await cut.close();
    });

    test("the gallery of 8,191 pictures: thumbnails in view only, end to end; a click previews, a box chooses", async () => {
      const page = await openArchive(driver, server.origin, galleryArchive);
      await page.click("#view-gallery");
      await waitFor(page, () => /8,191 pictures/.test(document.querySelector("#gallery-count").textContent), null, "the count");
      // Scrolled a view at a time, each view's thumbnails drawn before the next.
      let top = 0;
      for (;;) {
        const step = await page.evaluate(async (top) => {
          const gallery = document.querySelector("#gallery");
          gallery.scrollTop = top;
          const deadline = performance.now() + 20000;
          while (performance.now() < deadline) {
            await new Promise((resolve) => requestAnimationFrame(resolve));
            const inView = [...document.querySelectorAll("#gallery-space .tile")].filter((tile) => {
              const box = tile.getBoundingClientRect();
              const view = gallery.getBoundingClientRect();
              return box.bottom > view.top && box.top < view.bottom;
            });
            if (inView.length && inView.every((tile) => "drawn" in tile.dataset))
              return { tiles: document.querySelectorAll("#gallery-space .tile").length,
                last: inView.some((tile) => tile.dataset.position === "8190"), next: gallery.scrollTop + gallery.clientHeight,
                end: gallery.scrollTop + gallery.clientHeight >= gallery.scrollHeight - 1, held: window.pbxPage.gallery.held() };
          }
          return null;
        }, top);
        assert.ok(step, `thumbnails at ${top} px were not drawn`);
        assert.ok(step.tiles < 100, `${step.tiles} tiles in the document`);
        assert.ok(step.held <= 24 << 20, `${step.held} bytes of thumbnails held`);
        if (step.end) {
          assert.ok(step.last, "the last picture is in view at the end");
          break;
        }
        top = step.next;
      }
      await page.click("#gallery-space .tile[data-position='8190'] .open");
      await waitFor(page, () => document.querySelector("#preview-body").dataset.shown === "8190:picture", null, "its preview");
      assert.match(await textOf(page, "#preview-body p"), /^PNG picture, 2 x 2 pixels$/);
      await page.click("#gallery-space .tile[data-position='8190'] input");
      assert.match(await textOf(page, "#counts"), /8,191 shown, 8,190 chosen/);
      await page.click("#view-list");
      assert.equal(await page.evaluate(() => window.pbxPage.state.chosen[8190]), 0);
      await page.close();
    });

    test("axe-core finds nothing with a picture, a text and the gallery shown, in both languages", async () => {
      const found = [];
      for (const [locale, lang] of [["en-US", "en"], ["ja-JP", "ja"]]) {
        for (const dark of [false, true]) {
          const page = await openArchive(driver, server.origin, kindsArchive, { locale, dark });
          const check = async (what) => {
            for (const v of await axeViolations(page)) found.push(`${locale} ${dark ? "dark" : "light"} ${what}: ${v}`);
          };
          await preview(page, 0, "picture");
          await check("picture");
          if (!dark) await page.screenshot(join(screens, `${engine}-${lang}-preview-picture.png`));
          await preview(page, 5, "text");
          await check("text");
          if (!dark) await page.screenshot(join(screens, `${engine}-${lang}-preview-text.png`));
          await preview(page, 3, "sound");
          await check("sound");
          await page.click("#view-gallery");
          await waitFor(page, () => document.querySelectorAll("#gallery-space .tile[data-drawn]").length === 4, null, "the tiles");
          await check("gallery");
          if (!dark) await page.screenshot(join(screens, `${engine}-${lang}-gallery.png`));
          if (lang === "ja") assert.match(await textOf(page, "#gallery-count"), japanese);
          await page.close();
        }
      }
      assert.deepEqual(found, []);
    });

    if (engine === "chromium") {
      test("installed, the page is the handler of .pbx files and opens the one a launch hands it", async () => {
        const manifest = JSON.parse(readFileSync(join(site, "manifest.webmanifest"), "utf8"));
        const handler = manifest.file_handlers.find((h) => Object.values(h.accept).flat().includes(".pbx"));
        assert.ok(handler, "no handler of .pbx");
        assert.equal(new URL(handler.action, `${server.origin}/`).href, `${server.origin}/`);
        const page = await driver.open(`${server.origin}/`);
        const playwright = page.playwright;
        // The launch queue as the browser fills it: its consumer given a file handle.
        await playwright.addInitScript(() => {
          Object.defineProperty(window, "launchQueue", { configurable: true,
            value: { setConsumer: (consumer) => { window.pbxLaunchConsumer = consumer; } } });
        });
        await playwright.reload();
        await stateIs(page, "ready");
        const base64 = readFileSync(kindsArchive).toString("base64");
        await playwright.evaluate(async (base64) => {
          const root = await navigator.storage.getDirectory();
          const handle = await root.getFileHandle("launched.pbx", { create: true });
          const writable = await handle.createWritable();
          await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
          await writable.close();
          document.body.dataset.state = "acting";
          await window.pbxLaunchConsumer({ files: [handle] });
        }, base64);
        await stateIs(page, "opened");
        assert.match(await textOf(page, "#archive-title"), /^launched\.pbx: 13 entries/);
        await page.close();
      });
    }
  });
}
