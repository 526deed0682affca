// Completes the site in OUT (where the build has put the engine): the
// page's static files, the main script and the worker bundled with their
// npm libraries, the heart as icons, the service worker with the list of
// files it keeps for offline use, and a check that the whole site stays
// light. Usage: node build-site.mjs OUT HEART_XPM
import * as esbuild from "esbuild";
import { createHash } from "node:crypto";
import { copyFileSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync, gzipSync } from "node:zlib";
import { pngChunk } from "./png_chunks.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [out, heartXpm] = process.argv.slice(2);
export const maxGzippedBytes = 200 * 1000;
const iconSizes = [32, 192, 512];

function copyStaticFiles() {
  const site = join(here, "site");
  for (const name of readdirSync(site)) copyFileSync(join(site, name), join(out, name));
}

async function bundleScripts() {
  await esbuild.build({
    entryPoints: [join(here, "page/main.js"), join(here, "page/worker.js")],
    outdir: out,
    bundle: true,
    format: "esm",
    minify: true,
    target: ["chrome110", "firefox115", "safari16.4"],
    external: ["./engine.js"],
    legalComments: "none",
    logLevel: "warning",
  });
}

// ---- The heart, from the window program's own picture ----

function readXpm(path) {
  const lines = [...readFileSync(path, "utf8").matchAll(/^"(.*)"/gm)].map((m) => m[1]);
  const [width, height, colours, perPixel] = lines[0].split(/\s+/).map(Number);
  const palette = new Map();
  for (const line of lines.slice(1, 1 + colours)) {
    const rgb = line.slice(perPixel).match(/c\s+#([0-9A-Fa-f]{6})/);
    palette.set(line.slice(0, perPixel), rgb ? [...Buffer.from(rgb[1], "hex"), 255] : [0, 0, 0, 0]);
  }
  const rows = lines.slice(1 + colours, 1 + colours + height);
  return { width, height, pixel: (x, y) => palette.get(rows[y].substr(x * perPixel, perPixel)) };
}

// Scaled without smoothing, as the desktop icons are: no colour the
// picture lacks.
function heartPng(picture, size) {
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    const rowStart = y * (size * 4 + 1);
    for (let x = 0; x < size; x++) {
      const rgba = picture.pixel(Math.floor((x * picture.width) / size), Math.floor((y * picture.height) / size));
      raw.set(rgba, rowStart + 1 + x * 4);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, pngChunk("IHDR", header), pngChunk("IDAT", deflateSync(raw, { level: 9 })),
    pngChunk("IEND", Buffer.alloc(0))]);
}

function drawIcons() {
  const picture = readXpm(heartXpm);
  for (const size of iconSizes) writeFileSync(join(out, `icon-${size}.png`), heartPng(picture, size));
}

// ---- Offline and size ----

const siteFiles = () =>
  readdirSync(out).filter((name) => name !== "sw.js" && statSync(join(out, name)).isFile()).sort();

function writeServiceWorker() {
  const files = siteFiles();
  const hash = createHash("sha256");
  for (const name of files) hash.update(name).update(readFileSync(join(out, name)));
  const precache = ["./", ...files];
  const head = `const precache = ${JSON.stringify(precache)};\nconst version = "${hash.digest("hex").slice(0, 16)}";\n`;
  writeFileSync(join(out, "sw.js"), head + readFileSync(join(here, "page/sw.js"), "utf8"));
}

function checkSize() {
  let total = 0;
  for (const name of [...siteFiles(), "sw.js"]) total += gzipSync(readFileSync(join(out, name)), { level: 9 }).length;
  console.log(`site: ${total} bytes gzipped (at most ${maxGzippedBytes})`);
  if (total > maxGzippedBytes) {
    console.error("the site is heavier than it may be");
    process.exit(1);
  }
}

copyStaticFiles();
await bundleScripts();
drawIcons();
writeServiceWorker();
checkSize();
