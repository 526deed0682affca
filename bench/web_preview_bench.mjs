// The preview and the gallery in headless Chromium, measured in the page.
// Prints "preview_png SECONDS" and "preview_text SECONDS" for each timed
// selection (from the row's selection to the preview drawn), and
// "gallery_idle MIB" and "gallery_most MIB" for each run of the gallery
// scrolled end to end: the memory of the browser's processes (the sum of
// their proportional set sizes, /proc/PID/smaps_rollup) with the archive
// listed, and the most while scrolling.
//
// Usage: node bench/web_preview_bench.mjs RUNS   (WORK: where the archives go)
import { randomBytes } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { animatedGif, png } from "../tests/web/page/media.mjs";
import { launch, openPage, pbxArchive, pick, serve, waitForState } from "../tests/web/page/support.mjs";

const runs = Number(process.argv[2] || 5);
const work = process.env.WORK;

// A 4 MiB PNG (noise, which does not compress), a 1 MiB UTF-8 text, and a
// small entry selected between the timed ones.
const side = 1182;
const noise = randomBytes(side * side * 3);
const bigPng = png(side, side, (x, y) => noise.subarray((y * side + x) * 3, (y * side + x) * 3 + 3), { level: 1 });
const line = "0123456789 表示のテキスト text of the benchmark\n";
const text = Buffer.from(line.repeat(Math.ceil((1 << 20) / Buffer.byteLength(line)))).subarray(0, 1 << 20);
const previews = pbxArchive(work, "preview.pbx", [["big.png", bigPng], ["text.txt", text], ["small.gif", animatedGif(4, 4)]]);
const tiny = png(2, 2, (x, y) => [x * 200, y * 200, 90], { level: 9 });
const pictures = pbxArchive(work, "pictures.pbx",
  Array.from({ length: 8191 }, (_, i) => [`p${String(i).padStart(4, "0")}.png`, tiny]));
console.error(`big.png ${bigPng.length} bytes, text.txt ${text.length} bytes`);

const server = await serve();
const browser = await launch();

async function select(page, index) {
  await page.click(`#list-space .row[data-index='${index}'] .number`);
  await page.waitForFunction((i) => (document.querySelector("#preview-body").dataset.shown || "").startsWith(`${i}:`), index);
  return page.evaluate(() => (window.pbxPage.marks.previewShownAt - window.pbxPage.marks.selectAt) / 1000);
}

// The browser's processes: all below this one but the server's.
function processTree(top) {
  const parents = new Map();
  for (const name of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [top];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}
function memoryMiB() {
  let kib = 0;
  for (const pid of processTree(process.pid).slice(1)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("chrom")) continue;
      kib += Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

try {
  const page = await openPage(browser, server.origin);
  await pick(page, previews);
  await waitForState(page, "opened");
  for (let i = 0; i < runs + 1; i++) {
    await select(page, 2);
    const png = await select(page, 0);
    await select(page, 2);
    const txt = await select(page, 1);
    if (i === 0) continue;  // the warm-up
    console.log(`preview_png ${png.toFixed(4)}`);
    console.log(`preview_text ${txt.toFixed(4)}`);
  }
  await page.context().close();

  for (let i = 0; i < runs; i++) {
    const gallery = await openPage(browser, server.origin);
    await pick(gallery, pictures);
    await waitForState(gallery, "opened");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const idle = memoryMiB();
    let most = idle;
    await gallery.click("#view-gallery");
    await gallery.waitForSelector("#gallery-space .tile[data-drawn]");
    for (;;) {
      const end = await gallery.evaluate(async () => {
        const view = document.querySelector("#gallery");
        view.scrollTop += view.clientHeight;
        for (let frames = 0; frames < 600; frames++) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
          const tiles = [...document.querySelectorAll("#gallery-space .tile")];
          if (tiles.every((tile) => "drawn" in tile.dataset)) break;
        }
        return view.scrollTop + view.clientHeight >= view.scrollHeight - 1;
      });
      most = Math.max(most, memoryMiB());
      if (end) break;
    }
    console.log(`gallery_idle ${idle.toFixed(1)}`);
    console.log(`gallery_most ${most.toFixed(1)}`);
    await gallery.context().close();
  }
} finally {
  await browser.close();
  server.close();
}
