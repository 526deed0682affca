// The preview of the selected entry, beside the list (below it on a
// phone): pictures with their size in pixels, fitted or at actual size;
// sounds and videos with their length, stopped when another entry is
// selected; texts in their encoding, which the user may change; anything
// else, or what does not decode, as a hex dump of its first 64 KiB. The
// bytes come from the worker as a slice of the archive's File, at most
// the bound; a picture or a sound is given to the browser as a blob: URL,
// which the page's policy allows for images and media only.
import { encodings, hexDump, oggSeconds, sniff } from "./sniff.js";

const hexBytes = 64 << 10;
const textPage = 64 << 10;  // characters shown at a time: long texts never freeze the page
const boundMiB = 64;

export function createPreview({ $, t, state, worker, marks, duration, grouped, mib }) {
  const pane = $("preview-body");
  let token = 0;
  let url = null;
  let media = null;
  let nextId = 1;
  const waiting = new Map();

  function read(number) {
    const id = nextId++;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      worker.postMessage({ op: "previewRead", id, number });
    });
  }
  function bytesArrived(data) {
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    if (resolve) resolve(data);
  }

  // What the last entry left: its playing stops, its URL goes.
  function clear() {
    if (media) {
      media.pause();
      media.removeAttribute("src");
      media.load();
      media = null;
    }
    if (url) URL.revokeObjectURL(url);
    url = null;
    pane.replaceChildren();
    delete pane.dataset.shown;
  }

  const line = (text, className = "preview-line") => {
    const p = document.createElement("p");
    p.className = className;
    p.textContent = text;
    return p;
  };
  const button = (text, onclick) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.onclick = onclick;
    return b;
  };

  // Marked once the browser has drawn it: the tests and the benchmark wait
  // for the mark.
  function shown(kind, index) {
    const current = token;
    requestAnimationFrame(() => {
      if (current !== token) return;
      pane.dataset.shown = `${index}:${kind}`;
      marks.previewShownAt = performance.now();
    });
  }

  function showHex(head, index, notes = []) {
    const pre = document.createElement("pre");
    pre.className = "hex";
    pre.tabIndex = 0;
    pre.textContent = hexDump(head.subarray(0, hexBytes));
    pre.setAttribute("aria-label", t("kPagePreviewHex", { count: grouped(Math.min(head.length, hexBytes)) }));
    pane.append(...notes, line(t("kPagePreviewHex", { count: grouped(Math.min(head.length, hexBytes)) })), pre);
    shown("hex", index);
  }

  // A picture or a sound that does not decode says so, then shows its bytes.
  function undecodable(found, head, index, current) {
    if (current !== token) return;
    clear();
    showHex(head, index, [line(t("kPagePreviewUndecodable", { type: found.type }), "preview-note")]);
  }

  function showPicture(found, blob, head, index, current, notes) {
    url = URL.createObjectURL(new Blob([blob], { type: found.mime }));
    const img = new Image();
    img.alt = state.entries[index].name;
    img.className = "fit";
    // Decoded before it is shown, so that a picture that does not decode
    // falls back to hex rather than showing a broken image.
    img.src = url;
    img.decode().then(() => {
      if (current !== token) return;
      const about = line(t("kPagePreviewPicture", { type: found.type, width: grouped(img.naturalWidth),
        height: grouped(img.naturalHeight) }));
      const actual = button(t("kPagePreviewActualSize"), () => {
        const pressed = actual.getAttribute("aria-pressed") !== "true";
        actual.setAttribute("aria-pressed", String(pressed));
        img.className = pressed ? "actual" : "fit";
      });
      actual.setAttribute("aria-pressed", "false");
      const frame = document.createElement("div");
      frame.className = "picture";
      frame.append(img);
      pane.append(about, ...notes, actual, frame);
      shown("picture", index);
    }, () => undecodable(found, head, index, current));
  }

  async function showMedia(found, blob, head, index, current, notes) {
    const ogg = found.type === "Ogg"
      ? oggSeconds(head, new Uint8Array(await blob.slice(-hexBytes).arrayBuffer())) : null;
    if (current !== token) return;
    url = URL.createObjectURL(new Blob([blob], { type: found.mime }));
    const element = document.createElement(found.kind === "video" ? "video" : "audio");
    element.controls = true;
    element.preload = "metadata";
    element.setAttribute("aria-label", state.entries[index].name);
    // Some engines (WebKit's GStreamer) may not know an Ogg file's length
    // without reading it all: the length is the browser's once it knows
    // it, else the file's own last granule position, else unknown.
    let told = false;
    const known = () => Number.isFinite(element.duration) && element.duration > 0;
    const tell = () => {
      if (told || current !== token) return;
      told = true;
      const seconds = known() ? element.duration : ogg;
      const length = seconds === null ? "?" : duration(seconds);
      const key = found.kind === "video" ? "kPagePreviewVideo" : "kPagePreviewSound";
      pane.prepend(line(t(key, { type: found.type, length })), ...notes);
      shown(found.kind, index);
    };
    element.onloadedmetadata = () => {
      if (known() || ogg !== null) tell();
      else setTimeout(tell, 1000);
    };
    element.ondurationchange = () => known() && element.readyState > 0 && tell();
    element.onerror = () => undecodable(found, head, index, current);
    media = element;
    element.src = url;
    pane.append(element);
  }

  async function showText(found, blob, index, current, notes) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    if (current !== token) return;
    const about = line("");
    const label = document.createElement("label");
    const select = document.createElement("select");
    select.id = "preview-encoding";
    for (const [value, name] of encodings) select.append(new Option(name, value));
    label.append(t("kPagePreviewEncoding"), " ", select);
    const pre = document.createElement("pre");
    pre.className = "text";
    pre.tabIndex = 0;
    pre.setAttribute("aria-label", state.entries[index].name);
    const more = button(t("kPagePreviewMore"), () => showPage());
    let text = "";
    let at = 0;
    function showPage() {
      pre.append(text.slice(at, at + textPage));
      at += textPage;
      more.hidden = at >= text.length;
    }
    function decode(encoding) {
      select.value = encoding;
      text = new TextDecoder(encoding).decode(bytes);
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
      about.textContent = t("kPagePreviewText", { count: grouped(text.length) });
      pre.replaceChildren();
      at = 0;
      showPage();
    }
    select.onchange = () => decode(select.value);
    const markup = found.markup ? [line(t("kPagePreviewAsText", { type: found.markup }), "preview-note")] : [];
    pane.append(about, ...notes, ...markup, label, pre, more);
    decode(found.encoding);
    shown("text", index);
  }

  async function select(index) {
    const current = ++token;
    marks.selectAt = performance.now();
    clear();
    const entry = state.entries[index];
    pane.dataset.index = index;
    if (!entry.size) {
      pane.append(line(t("kPagePreviewEmpty")));
      shown("empty", index);
      return;
    }
    const { blob, stored, over } = await read(entry.number);
    if (current !== token) return;
    const head = new Uint8Array(await blob.slice(0, hexBytes).arrayBuffer());
    if (current !== token) return;
    const notes = [];
    if (entry.missing) notes.push(line(t("kPagePreviewMissing", { number: grouped(entry.missing),
      stored: grouped(stored) }), "preview-note"));
    if (over) {
      pane.append(line(t("kPagePreviewOverBound", { mib: mib(stored), bound: boundMiB })), ...notes,
        button(t("kPagePreviewShowHex"), () => {
          clear();
          showHex(head, index);
        }));
      shown("over", index);
      return;
    }
    if (!stored) {
      pane.append(...notes);
      shown("empty", index);
      return;
    }
    const found = sniff(head, entry.name, state.archive.codePage);
    if (found.kind === "picture") showPicture(found, blob, head, index, current, notes);
    else if (found.kind === "sound" || found.kind === "video") await showMedia(found, blob, head, index, current, notes);
    else if (found.kind === "text") await showText(found, blob, index, current, notes);
    else showHex(head, index, notes);
  }

  function reset() {
    token++;
    clear();
    delete pane.dataset.index;
    pane.append(line(t("kPagePreviewNone"), "hint"));
  }

  return { select, reset, bytesArrived };
}
