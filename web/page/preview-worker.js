// The worker's part of the preview and the gallery: an entry's bytes as a
// slice of the archive's File (never the whole archive, never more than
// the bound), which entries are pictures, and thumbnails made here, off
// the page's thread. None of it touches the engine, so it answers at once,
// even while a run goes.
import { pictureType } from "./sniff.js";

export const previewBound = 64 << 20;
const headWindow = 64 << 10;
export const thumbSize = 96;

// What the entry has in the archive: a damaged entry (its end past the
// file's) is previewed with the bytes the file holds.
const storedOf = (entry) => (entry.start < 0 ? 0 : Math.max(0, entry.size - entry.missing));

// Which entries are pictures, by their first bytes: entries lie back to
// back, so their heads are read in windows of the archive in file order.
function scanPictures(file, entries) {
  const reader = new FileReaderSync();
  const mask = new Uint8Array(entries.length);
  const order = entries.map((e, i) => i).filter((i) => storedOf(entries[i]) > 0)
    .sort((a, b) => entries[a].start - entries[b].start);
  let windowStart = 0;
  let window = new Uint8Array(0);
  for (const i of order) {
    const { start } = entries[i];
    const n = Math.min(32, storedOf(entries[i]));
    if (start < windowStart || start + n > windowStart + window.length) {
      windowStart = start;
      window = new Uint8Array(reader.readAsArrayBuffer(file.slice(start, start + Math.max(n, headWindow))));
    }
    if (pictureType(window.subarray(start - windowStart, start - windowStart + n))) mask[i] = 1;
  }
  return mask;
}

// A picture's thumbnail, at most thumbSize on its longer side; the full
// bitmap of a larger picture is let go at once.
async function thumbnail(file, entry) {
  const stored = storedOf(entry);
  if (!stored || stored > previewBound) return null;
  const full = await createImageBitmap(file.slice(entry.start, entry.start + stored));
  const scale = Math.min(1, thumbSize / Math.max(full.width, full.height));
  if (scale === 1) return full;  // small enough as it is
  try {
    const width = Math.max(1, Math.round(full.width * scale));
    const height = Math.max(1, Math.round(full.height * scale));
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext("2d").drawImage(full, 0, 0, width, height);
    return canvas.transferToImageBitmap();
  } finally {
    full.close();
  }
}

// handlers for the worker's messages; opened() gives the open File and
// its entries.
export function previewHandlers(opened, post) {
  let wanted = [];
  let making = false;
  let scanned = null;

  async function makeThumbs() {
    making = true;
    while (wanted.length) {
      const number = wanted.shift();
      const { file, entries } = opened();
      let bitmap = null;
      try {
        bitmap = await thumbnail(file, entries[number - 1]);
      } catch {
        bitmap = null;
      }
      post({ op: "thumb", number, bitmap }, bitmap ? [bitmap] : []);
    }
    making = false;
  }

  return {
    previewRead({ id, number }) {
      const { file, entries } = opened();
      const entry = entries[number - 1];
      const stored = storedOf(entry);
      const over = stored > previewBound;
      const length = over ? headWindow : stored;
      post({ op: "previewBytes", id, blob: file.slice(entry.start, entry.start + length), stored, over });
    },
    pictures() {
      const { file, entries } = opened();
      if (!scanned || scanned.file !== file || scanned.entries !== entries)
        scanned = { file, entries, mask: scanPictures(file, entries) };
      post({ op: "picturesFound", mask: scanned.mask });
    },
    // The thumbnails of the tiles in view, in place of those asked before.
    thumbs({ numbers }) {
      wanted = numbers.slice();
      if (!making) makeThumbs();
    },
  };
}
