// What an entry holds, from its first bytes first and its name second:
// the page shows pictures, sounds and videos the browser decodes, texts in
// their encoding, and everything else in hex. Nothing is ever rendered as
// a document: HTML and SVG are texts here, PDF is bytes.

const ascii = (head, at, text) => [...text].every((c, i) => head[at + i] === c.charCodeAt(0));
const bytesAt = (head, at, bytes) => bytes.every((b, i) => head[at + i] === b);

// Each with the kind of view, a short name for people and the type the
// browser is given.
const magics = [
  { test: (h) => bytesAt(h, 0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), kind: "picture", type: "PNG", mime: "image/png" },
  { test: (h) => bytesAt(h, 0, [0xff, 0xd8, 0xff]), kind: "picture", type: "JPEG", mime: "image/jpeg" },
  { test: (h) => ascii(h, 0, "GIF87a") || ascii(h, 0, "GIF89a"), kind: "picture", type: "GIF", mime: "image/gif" },
  { test: (h) => ascii(h, 0, "BM") && [12, 40, 52, 56, 64, 108, 124].includes(h[14] | (h[15] << 8)) && !h[16] && !h[17],
    kind: "picture", type: "BMP", mime: "image/bmp" },
  { test: (h) => ascii(h, 0, "RIFF") && ascii(h, 8, "WEBP"), kind: "picture", type: "WebP", mime: "image/webp" },
  { test: (h) => bytesAt(h, 0, [0, 0, 1, 0]) && (h[4] || h[5]) && (h[9] === 0 || h[9] === 255),
    kind: "picture", type: "ICO", mime: "image/x-icon" },
  { test: (h) => ascii(h, 0, "RIFF") && ascii(h, 8, "WAVE"), kind: "sound", type: "WAV", mime: "audio/wav" },
  { test: (h) => ascii(h, 0, "OggS") && ascii(h, 29, "theora"), kind: "video", type: "Ogg", mime: "video/ogg" },
  { test: (h) => ascii(h, 0, "OggS"), kind: "sound", type: "Ogg", mime: "audio/ogg" },
  { test: (h) => ascii(h, 0, "fLaC"), kind: "sound", type: "FLAC", mime: "audio/flac" },
  { test: (h) => ascii(h, 0, "ID3") || (h[0] === 0xff && (h[1] & 0xe0) === 0xe0 && (h[1] & 0x06) !== 0
      && (h[2] >> 4) !== 15 && ((h[2] >> 2) & 3) !== 3),
    kind: "sound", type: "MP3", mime: "audio/mpeg" },
  { test: (h) => bytesAt(h, 0, [0x1a, 0x45, 0xdf, 0xa3]), kind: "video", type: "WebM", mime: "video/webm" },
  { test: (h) => ascii(h, 4, "ftyp") && (ascii(h, 8, "M4A ") || ascii(h, 8, "M4B ")), kind: "sound", type: "MP4",
    mime: "audio/mp4" },
  { test: (h) => ascii(h, 4, "ftyp"), kind: "video", type: "MP4", mime: "video/mp4" },
  { test: (h) => ascii(h, 0, "%PDF-"), kind: "binary", type: "PDF", mime: "" },
];

const byExtension = {
  png: "PNG", jpg: "JPEG", jpeg: "JPEG", gif: "GIF", bmp: "BMP", webp: "WebP", ico: "ICO", wav: "WAV", ogg: "Ogg",
  oga: "Ogg", flac: "FLAC", mp3: "MP3", webm: "WebM", mp4: "MP4", m4a: "MP4",
};
const markupExtensions = { svg: "SVG", html: "HTML", htm: "HTML", xhtml: "HTML", xml: "XML" };

// The browser's names of the archive's code pages, for its texts.
export const codePageEncodings = { 932: "shift_jis", 936: "gbk", 949: "euc-kr", 950: "big5", 1252: "windows-1252",
  65001: "utf-8" };
export const encodings = [["utf-8", "UTF-8"], ["utf-16le", "UTF-16LE"], ["utf-16be", "UTF-16BE"],
  ["shift_jis", "Shift-JIS (932)"], ["euc-jp", "EUC-JP"], ["gbk", "GBK (936)"], ["euc-kr", "UHC (949)"],
  ["big5", "Big5 (950)"], ["windows-1252", "Windows-1252"]];

export function pictureType(head) {
  const found = magics.find((m) => m.test(head));
  return found && found.kind === "picture" ? found : null;
}

// Control characters no text holds (tab, line ends, form feed, escape and
// the old end-of-file mark allowed).
const controls = /[\u0000-\u0008\u000e-\u001a\u001c-\u001f\u007f]/;
const allowed = /[\u001a\u001b]/g;

function decodesAsText(head, encoding) {
  try {
    const text = new TextDecoder(encoding, { fatal: true }).decode(head, { stream: true });
    return !controls.test(text.replace(allowed, ""));
  } catch {
    return false;
  }
}

// A byte order mark followed by text in its encoding: FF FE could also
// begin an MP3 frame, so the text after it decides.
function markedEncoding(head) {
  const marks = [["utf-8", [0xef, 0xbb, 0xbf]], ["utf-16le", [0xff, 0xfe]], ["utf-16be", [0xfe, 0xff]]];
  const found = marks.find(([, bytes]) => bytesAt(head, 0, bytes));
  return found && decodesAsText(head, found[0]) ? found[0] : null;
}

// The encoding of a text by its mark, else UTF-8 when it is valid UTF-8,
// else the archive's code page; null when neither gives a text.
export function textEncoding(head, codePage) {
  const marked = markedEncoding(head);
  if (marked) return marked;
  if (decodesAsText(head, "utf-8")) return "utf-8";
  const own = codePageEncodings[codePage] || "windows-1252";
  return decodesAsText(head, own) ? own : null;
}

function markupOf(text, extension) {
  const start = text.slice(0, 1024).replace(/^\uFEFF?\s*/, "").toLowerCase();
  if (/^(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!doctype svg|<svg)/.test(start)) return "SVG";
  if (/^(<!doctype html|<html|<head|<body)/.test(start)) return "HTML";
  return markupExtensions[extension] || null;
}

// { kind: picture | sound | video | text | binary, type, mime, encoding, markup }
export function sniff(head, name, codePage) {
  const extension = (name.match(/\.([^./]+)$/) || [])[1]?.toLowerCase() || "";
  const found = !markedEncoding(head) && magics.find((m) => m.test(head));
  if (found) return { ...found };
  const encoding = textEncoding(head, codePage);
  if (encoding) {
    const text = new TextDecoder(encoding).decode(head.subarray(0, 1024));
    return { kind: "text", type: "text", encoding, markup: markupOf(text, extension) };
  }
  const named = byExtension[extension] && magics.find((m) => m.type === byExtension[extension]);
  if (named) return { ...named };
  return { kind: "binary", type: extension.toUpperCase() || "", mime: "" };
}

// The first bytes as offset, hex and ASCII, sixteen to a line.
export function hexDump(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    let hex = "";
    let text = "";
    for (let i = 0; i < 16; i++) {
      hex += i < row.length ? row[i].toString(16).padStart(2, "0") + " " : "   ";
      if (i === 7) hex += " ";
      if (i < row.length) text += row[i] >= 0x20 && row[i] < 0x7f ? String.fromCharCode(row[i]) : ".";
    }
    lines.push(`${at.toString(16).padStart(8, "0")}  ${hex} |${text}|`);
  }
  return lines.join("\n");
}

// An Ogg Vorbis or Opus file's length from its first page (the codec's
// rate) and its last (the granule position, in samples): for browsers that
// cannot tell it without reading the whole stream. null when unknown.
export function oggSeconds(head, tail) {
  let rate = 0;
  let skip = 0;
  if (ascii(head, 28, "OpusHead")) {
    rate = 48000;
    skip = head[38] | (head[39] << 8);
  } else if (head[28] === 1 && ascii(head, 29, "vorbis")) {
    rate = new DataView(head.buffer, head.byteOffset).getUint32(28 + 12, true);
  }
  if (!rate) return null;
  for (let at = tail.length - 27; at >= 0; at--) {
    if (!ascii(tail, at, "OggS")) continue;
    const granule = Number(new DataView(tail.buffer, tail.byteOffset).getBigInt64(at + 6, true));
    if (granule > 0) return Math.max(0, granule - skip) / rate;
  }
  return null;
}
