// The page's flows in every engine a user may bring: headless Chromium,
// Firefox ESR and WebKitGTK (the engine of Safari), each through the driver
// of drivers.mjs. Open by the picker and by a drop, list, filter and
// choose, a zip, one entry, a patch, offline, a file that is no archive,
// the whole way by keyboard, axe-core's rules in each state and theme, a
// phone's width, and screenshots of the first view and a listed archive
// (kept in build-web/screens). ENGINES=chromium,firefox picks engines.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { drivers } from "./drivers.mjs";
import {
  bytesOf, japanese, pbxArchive, pbxExtract, pbxRun, privateFile, repo, scratch, serve, webBuild,
} from "./support.mjs";

const engines = (process.env.ENGINES || "chromium,firefox,webkit").split(",");
const axeSource = readFileSync(join(repo, "web/node_modules/axe-core/axe.min.js"), "utf8");
const screens = join(webBuild, "screens");
mkdirSync(screens, { recursive: true });

// ---- In the page ----

async function waitFor(page, fn, arg, what, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    // while the page navigates, an engine may refuse to evaluate
    const value = await page.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await sleep(100);
  }
}

// Waits for one of the states; a failure ends the wait with the page's words.
async function waitForState(page, ...states) {
  const state = await waitFor(page, (wanted) => {
    const now = document.body.dataset.state;
    return wanted.includes(now) || now === "failed" ? now : null;
  }, states, `the page to be ${states.join(" or ")}`, 120000);
  if (!states.includes(state))
    throw new Error(`the page failed: ${await page.evaluate(() => document.querySelector("#problem").textContent)}`);
  return state;
}

async function openPage(driver, origin, options) {
  const page = await driver.open(`${origin}/`, options);
  await waitForState(page, "ready");
  return page;
}

const textOf = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);
const textsOf = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);
const markActing = (page) => page.evaluate(() => { document.body.dataset.state = "acting"; });

// A drop as a browser makes it: a DataTransfer with the files, sent to the body.
async function drop(page, paths) {
  const files = paths.map((path) => ({ name: path.split("/").pop(), base64: readFileSync(path).toString("base64") }));
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files)
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

async function setField(page, selector, value) {
  await page.evaluate(([selector, value]) => {
    const field = document.querySelector(selector);
    field.value = value;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }, [selector, value]);
}

// Presses Tab until the element is focused; the page's order decides how
// many presses that takes.
async function tabTo(page, selector, most = 30) {
  for (let i = 0; i < most; i++) {
    await page.press("Tab");
    if (await page.evaluate((s) => document.activeElement && document.activeElement.matches(s), selector)) return i + 1;
  }
  throw new Error(`Tab never reached ${selector}`);
}

// axe-core's rules on the page as it is; the violations, each with where.
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScript(axeSource);
  }
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ["violations"] });
    return violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

// ---- Archives ----

let folder;
function japaneseArchive(name) {
  return pbxArchive(folder, name, [
    ["a.txt", Buffer.from("plain\n")],
    ["表.txt", Buffer.from("表\n")],
    ["ソース.bin", bytesOf(1, 300007)],
  ]);
}

const locales = [["en-US", "en"], ["ja-JP", "ja"]];

// A file the page saved alone (one entry, a zip, a patched archive): where the
// browser has a save dialog (Chromium, whose dialog the tests stand in for
// with the origin-private file system) it is there, elsewhere a download.
async function savedAlone(page, name) {
  return page.playwright ? privateFile(page.playwright, `saved-${name}`) : page.downloaded(name);
}

for (const engine of engines) {
  describe(engine, () => {
    const driver = drivers[engine]();
    let server;
    before(async () => {
      folder ||= scratch("engines");
      server = await serve();
      await driver.start();
    });
    after(async () => {
      await driver.stop();
      server?.close();
    });

    test("opens by the picker and by a drop in both languages, every name as pbx lists it, in a proportional face", async () => {
      const archive = japaneseArchive(`names-${engine}.pbx`);
      const listed = JSON.parse(pbxRun("list", "--json", archive)).map((entry) => entry.name);
      for (const [locale, lang] of locales) {
        for (const how of ["picker", "drop"]) {
          const page = await openPage(driver, server.origin, { locale });
          assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
          const widths = await page.evaluate(() => {
            const width = (text) => {
              const span = document.createElement("span");
              span.textContent = text;
              document.querySelector("h1").append(span);
              const w = span.getBoundingClientRect().width;
              span.remove();
              return w;
            };
            return [width("iiii"), width("MMMM")];
          });
          assert.ok(widths[0] < widths[1] * 0.6, `${locale}: "iiii" ${widths[0]} px, "MMMM" ${widths[1]} px`);
          await markActing(page);
          if (how === "picker") await page.setFile("#pick", archive);
          else await drop(page, [archive]);
          await waitForState(page, "opened");
          assert.deepEqual(await textsOf(page, "#list-space .name"), listed, `${locale} by ${how}`);
          const head = await textOf(page, "#list-head");
          if (lang === "ja") assert.match(head, japanese);
          else assert.doesNotMatch(head, japanese);
          await page.close();
        }
      }
    });

    test("filtered and chosen, the zip holds what pbx extracts; a name saves its entry alone", async () => {
      const archive = pbxArchive(folder, `mixed-${engine}.pbx`, [
        ["a1.txt", Buffer.from("a1")], ["a2.txt", Buffer.from("a2")], ["b1.bin", bytesOf(2, 5000)],
        ["表.txt", Buffer.from("表")], ["c[1].txt", Buffer.from("c")],
      ]);
      const page = await openPage(driver, server.origin);
      await page.setFile("#pick", archive);
      await waitForState(page, "opened");
      await setField(page, "#includes", "*.txt");
      await setField(page, "#excludes", "a2*");
      await waitFor(page, () => document.querySelectorAll("#list-space .row").length === 3, null, "three rows");
      assert.deepEqual(await textsOf(page, "#list-space .name"), ["a1.txt", "表.txt", "c[1].txt"]);
      await page.click("#choose-shown");
      await setField(page, "#includes", "");
      await setField(page, "#excludes", "");
      await waitFor(page, () => document.querySelectorAll("#list-space .row").length === 5, null, "five rows");
      await page.click("#list-space .row[data-index='2'] input");
      await page.click("#list-space .row[data-index='4'] input");
      assert.match(await textOf(page, "#counts"), /5 shown, 3 chosen/);

      await markActing(page);
      await page.click("#save-zip");
      await waitForState(page, "done");
      const zip = join(folder, `mixed-${engine}.zip`);
      writeFileSync(zip, await savedAlone(page, `mixed-${engine}.zip`));
      // Where there is no save dialog, the zip was a download streamed by
      // the service worker, not gathered whole.
      if (!page.playwright) assert.equal(await page.evaluate(() => window.pbxPage.marks.download), "streamed");
      const expected = join(folder, `mixed-${engine}-pbx`);
      pbxExtract(archive, expected, "-i", "a1.txt", "-i", "b1.bin", "-i", "表.txt");
      execFileSync("python3", [join(repo, "tests/web/page/check_zip.py"), zip, expected], { stdio: "inherit" });

      await markActing(page);
      await page.click("#list-space .row[data-index='1'] .name");
      await waitForState(page, "done");
      assert.equal((await savedAlone(page, "a2.txt")).toString(), "a2");
      await page.close();
    });

    test("a patch by drop is pbx update's archive, byte for byte", async () => {
      const archive = japaneseArchive(`patch-${engine}.pbx`);
      const changed = join(folder, `patch-${engine}-files`);
      mkdirSync(changed, { recursive: true });
      const replacement = join(changed, "表.txt");
      const added = join(changed, "新.bin");
      writeFileSync(replacement, "new words");
      writeFileSync(added, "added");
      const page = await openPage(driver, server.origin);
      await page.setFile("#pick", archive);
      await waitForState(page, "opened");
      await drop(page, [replacement, added]);
      await waitFor(page, () => !document.querySelector("#patch").hidden, null, "the patch");
      await page.click("#patch-add");
      await markActing(page);
      await page.click("#patch-save");
      await waitForState(page, "patched");
      const expected = join(folder, `patch-${engine}-expected.pbx`);
      pbxRun("update", "--add", "-o", expected, archive, replacement, added);
      const saved = await savedAlone(page, `patch-${engine}.pbx`);
      assert.ok(saved.equals(readFileSync(expected)));
      await page.close();
    });

    test("a file that is no archive is refused with the reason, in both languages", async () => {
      const notArchive = join(folder, "notes.txt");
      writeFileSync(notArchive, "just some text");
      for (const [locale, reason] of [["en-US", /^notes\.txt: not a PBX archive$/],
        ["ja-JP", /^notes\.txt: PBX アーカイブではありません$/]]) {
        const page = await openPage(driver, server.origin, { locale });
        await markActing(page);
        await drop(page, [notArchive]);
        await waitFor(page, () => document.body.dataset.state === "failed", null, "the refusal");
        assert.match(await textOf(page, "#problem"), reason);
        await page.close();
      }
    });

    test("by keyboard alone: open, move in the list, choose with Space, save one with Enter", async () => {
      const archive = japaneseArchive(`keys-${engine}.pbx`);
      const page = await openPage(driver, server.origin);
      // The file chooser itself is the system's: the test stands in for it
      // once the page has asked for it.
      await page.evaluate(() => {
        HTMLInputElement.prototype.click = function () { window.chooserFor = this.id; };
      });
      await tabTo(page, "#pick-button");
      await page.press("Enter");
      assert.equal(await page.evaluate(() => window.chooserFor), "pick");
      await markActing(page);
      await page.setFile("#pick", archive);
      await waitForState(page, "opened");

      await tabTo(page, "#list-space input");
      assert.equal(await page.evaluate(() => document.activeElement.closest(".row").dataset.index), "0");
      await page.press("ArrowDown");
      await page.press("ArrowDown");
      await page.press("ArrowUp");
      assert.equal(await page.evaluate(() => document.activeElement.closest(".row").dataset.index), "1");
      await page.press("Space");
      await waitFor(page, () => /3 shown, 2 chosen/.test(document.querySelector("#counts").textContent), null, "one unchosen");
      assert.equal(await page.evaluate(() => document.activeElement.checked), false);
      await page.press("Tab");  // onto the row's name
      await page.press("Space");
      await waitFor(page, () => /3 shown, 3 chosen/.test(document.querySelector("#counts").textContent), null, "chosen again");
      await markActing(page);
      await page.press("Enter");
      await waitForState(page, "done");
      assert.equal((await savedAlone(page, "表.txt")).toString(), "表\n");
      await page.close();
    });

    test("axe-core finds nothing in any state, in both languages and both themes", async () => {
      const archive = japaneseArchive(`axe-${engine}.pbx`);
      const patchFile = join(folder, `axe-${engine}.pbx-files`, "表.txt");
      const found = [];
      const check = async (page, what) => {
        for (const violation of await axeViolations(page)) found.push(`${what}: ${violation}`);
      };
      for (const dark of [false, true]) {
        for (const [locale] of locales) {
          const where = `${locale} ${dark ? "dark" : "light"}`;
          const page = await openPage(driver, server.origin, { locale, dark });
          assert.equal(await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches), dark, where);
          await check(page, `${where}, empty`);
          await markActing(page);
          await page.setFile("#pick", archive);
          await waitForState(page, "opened");
          await check(page, `${where}, listed`);
          // A run's panel as it stands while entries are written.
          await page.evaluate(() => {
            document.querySelector("#run").hidden = false;
            document.querySelector("#bar").value = 0.4;
            document.querySelector("#run-line").textContent = "1 of 3 entries";
          });
          await check(page, `${where}, run`);
          await page.evaluate(() => { document.querySelector("#run").hidden = true; });
          await markActing(page);
          await page.click("#save-zip");
          await waitForState(page, "done");
          await check(page, `${where}, summary`);
          await drop(page, [patchFile]);
          await waitFor(page, () => !document.querySelector("#patch").hidden, null, "the patch");
          await check(page, `${where}, patch`);
          await page.evaluate(() => {
            document.querySelector("#existing-text").textContent = document.querySelector("#counts").textContent;
            document.querySelector("#existing").showModal();
          });
          await check(page, `${where}, existing files`);
          await page.close();
        }
      }
      assert.deepEqual(found, []);
    });

    test("a phone's 390 px: no sideways scrolling, whole words on buttons, nothing overlapping", async () => {
      const archive = pbxArchive(folder, `phone-${engine}.pbx`, [
        ["a.txt", Buffer.from("a")], ["長い名前.txt", bytesOf(3, 123456)], ["b.bin", Buffer.from("b")],
      ]);
      for (const [locale] of locales) {
        const page = await openPage(driver, server.origin, { locale, width: 390, height: 844, touch: true });
        const check = () => page.evaluate(() => {
          const problems = [];
          const root = document.documentElement;
          if (root.scrollWidth > root.clientWidth) problems.push(`the page is ${root.scrollWidth} px wide`);
          for (const row of document.querySelectorAll(".row")) {
            const box = row.getBoundingClientRect();
            for (const cell of row.children) {
              const r = cell.getBoundingClientRect();
              if (r.width && (r.right > box.right + 0.5 || r.left < box.left - 0.5)) problems.push(`${cell.className} leaves its row`);
            }
          }
          for (const button of document.querySelectorAll("button")) {
            if (!button.offsetParent) continue;
            const words = button.textContent.trim().split(/\s+/).length;
            const range = document.createRange();
            range.selectNodeContents(button);
            const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
            if (lines > words) problems.push(`"${button.textContent}" takes ${lines} lines`);
          }
          const shown = [...document.querySelectorAll("#open h2, #pick-button, #open label, .choose button, .actions button")]
            .filter((e) => e.offsetParent).map((e) => [e, e.getBoundingClientRect()]);
          for (const [a, ra] of shown)
            for (const [b, rb] of shown)
              if (a !== b && !a.contains(b) && !b.contains(a) && ra.left < rb.right - 1 && rb.left < ra.right - 1
                && ra.top < rb.bottom - 1 && rb.top < ra.bottom - 1) problems.push(`${a.id || a.textContent} overlaps ${b.id || b.textContent}`);
          return problems;
        });
        assert.deepEqual(await check(), [], `${locale}, first view`);
        if (engine === "chromium") {
          // Chromium alone is told of a touch screen here: there, nothing speaks of dropping.
          assert.equal(await page.evaluate(() => document.querySelector("#open-title .for-pointer").offsetParent), null);
        }
        await markActing(page);
        await page.setFile("#pick", archive);
        await waitForState(page, "opened");
        assert.deepEqual(await check(), [], `${locale}, listed`);
        await page.close();
      }
    });

    test("screenshots of the first view and a listed archive, on a desktop and a phone", async () => {
      const archive = japaneseArchive(`shots-${engine}.pbx`);
      for (const [locale, lang] of locales) {
        for (const [form, width, height] of [["desktop", 1280, 800], ["phone", 390, 844]]) {
          const page = await openPage(driver, server.origin, { locale, width, height, touch: form === "phone" });
          await page.screenshot(join(screens, `${engine}-${lang}-${form}-first.png`));
          await markActing(page);
          await page.setFile("#pick", archive);
          await waitForState(page, "opened");
          await page.screenshot(join(screens, `${engine}-${lang}-${form}-listed.png`));
          await page.close();
        }
      }
    });

    test("once opened, the page works with its server gone", async () => {
      const archive = japaneseArchive(`offline-${engine}.pbx`);
      const own = await serve();
      const page = await openPage(driver, own.origin);
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      own.close();
      await sleep(300);
      await page.evaluate(() => {
        document.body.dataset.state = "leaving";
        setTimeout(() => location.reload(), 50);
        return true;
      });
      await waitForState(page, "ready");
      await markActing(page);
      await page.setFile("#pick", archive);
      assert.equal(await waitForState(page, "opened"), "opened");
      await page.close();
    });
  });
}
