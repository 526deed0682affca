// The gallery: the shown entries that are pictures, as tiles with their
// thumbnails and choice boxes. Only the tiles in view are in the document,
// and only they ask for thumbnails, which the worker makes; those kept are
// held within a fixed budget of pixels however many pictures there are.
const tileWidth = 124;
const tileHeight = 132;
// The thumbnails kept: at most so many pixels, and so many bitmaps (each
// costs the browser more than its pixels).
const budgetBytes = 24 << 20;
const budgetCount = 300;

export function createGallery({ $, t, state, worker, grouped, entryLabel, onOpen, onChoose }) {
  const scroller = $("gallery");
  const space = $("gallery-space");
  let mask = null;
  let items = [];  // entry indices
  let columns = 1;
  const tiles = new Map();  // position -> tile
  const spare = [];  // tiles out of view, to be filled again: no canvas is made per picture
  const thumbs = new Map();  // entry number -> ImageBitmap, oldest first
  const failed = new Set();
  let held = 0;
  let asked = "";
  let active = 0;
  let focusWanted = false;
  let pending = null;  // the answer to the question which entries are pictures

  function keep(number, bitmap) {
    thumbs.set(number, bitmap);
    held += bitmap.width * bitmap.height * 4;
    for (const [old, kept] of thumbs) {
      if (held <= budgetBytes && thumbs.size <= budgetCount) break;
      thumbs.delete(old);
      held -= kept.width * kept.height * 4;
      kept.close();
    }
  }

  function draw(tile, number) {
    const bitmap = thumbs.get(number);
    const canvas = tile.querySelector("canvas");
    if (bitmap) {
      thumbs.delete(number);  // now the newest
      thumbs.set(number, bitmap);
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      canvas.getContext("2d").drawImage(bitmap, 0, 0);
      tile.dataset.drawn = "";
    } else if (failed.has(number)) tile.dataset.failed = "";
  }

  function newTile() {
    const tile = document.createElement("div");
    const box = document.createElement("input");
    box.type = "checkbox";
    const open = document.createElement("button");
    open.type = "button";
    open.className = "open";
    const canvas = document.createElement("canvas");
    canvas.setAttribute("aria-hidden", "true");
    open.append(canvas, document.createElement("span"));
    tile.append(open, box);
    return tile;
  }

  function tileOf(index, position) {
    const entry = state.entries[index];
    const tile = spare.pop() || newTile();
    tile.className = state.chosen[index] ? "tile chosen" : "tile";
    tile.dataset.index = index;
    tile.dataset.position = position;
    delete tile.dataset.drawn;
    delete tile.dataset.failed;
    const box = tile.querySelector("input");
    box.checked = state.chosen[index] === 1;
    box.disabled = state.running;
    box.setAttribute("aria-label", entryLabel(entry.number, entry.name));
    const open = tile.querySelector(".open");
    open.querySelector("span").textContent = entry.name;
    open.title = entry.name;
    const canvas = tile.querySelector("canvas");
    canvas.width = 0;
    canvas.height = 0;
    draw(tile, entry.number);
    return tile;
  }

  function putAway(tile) {
    tile.remove();
    if (spare.length < 200) spare.push(tile);
  }

  function render() {
    if (scroller.hidden) return;
    columns = Math.max(1, Math.floor(scroller.clientWidth / tileWidth));
    const rows = Math.ceil(items.length / columns);
    space.style.height = `${rows * tileHeight}px`;
    const first = Math.max(0, Math.floor(scroller.scrollTop / tileHeight) - 1) * columns;
    const last = Math.min(items.length, Math.ceil((scroller.scrollTop + scroller.clientHeight) / tileHeight + 1) * columns);
    const wanted = new Map();
    const missing = [];
    for (let position = first; position < last; position++) {
      const index = items[position];
      const tile = tiles.get(position) || tileOf(index, position);
      tile.style.transform = `translate(${(position % columns) * tileWidth}px, ${Math.floor(position / columns) * tileHeight}px)`;
      wanted.set(position, tile);
      if (!tile.isConnected) space.append(tile);
      const number = index + 1;
      if (!thumbs.has(number) && !failed.has(number)) missing.push(number);
    }
    for (const [position, tile] of tiles) if (!wanted.has(position)) putAway(tile);
    tiles.clear();
    for (const [position, tile] of wanted) tiles.set(position, tile);
    // The gallery's one Tab stop: the keyboard's tile, or the first in
    // view when that one has scrolled away.
    const stop = tiles.has(active) ? active : first;
    for (const [position, tile] of tiles)
      for (const control of tile.querySelectorAll("input, button")) control.tabIndex = position === stop ? 0 : -1;
    const key = missing.join(",");
    if (key !== asked) {
      asked = key;
      worker.postMessage({ op: "thumbs", numbers: missing });
    }
    if (focusWanted && tiles.has(active)) {
      tiles.get(active).querySelector(".open").focus({ preventScroll: true });
      focusWanted = false;
    }
  }

  function thumbArrived({ number, bitmap }) {
    if (bitmap) keep(number, bitmap);
    else failed.add(number);
    for (const tile of tiles.values()) if (Number(tile.dataset.index) + 1 === number) draw(tile, number);
  }

  function layOut() {
    items = state.shown.filter((i) => mask && mask[i]);
    $("gallery-count").textContent = items.length
      ? t("kPageGalleryCount", { count: grouped(items.length) }) : t("kPageGalleryNone");
    active = Math.min(active, Math.max(0, items.length - 1));
    refresh();
  }

  function refresh() {
    for (const tile of tiles.values()) putAway(tile);
    tiles.clear();
    asked = "";
    render();
  }

  function moveTo(position) {
    if (!items.length) return;
    active = Math.max(0, Math.min(items.length - 1, position));
    const top = Math.floor(active / columns) * tileHeight;
    if (top < scroller.scrollTop) scroller.scrollTop = top;
    else if (top + tileHeight > scroller.scrollTop + scroller.clientHeight)
      scroller.scrollTop = top + tileHeight - scroller.clientHeight;
    focusWanted = true;
    refresh();
  }

  scroller.addEventListener("scroll", () => render(), { passive: true });
  new ResizeObserver(() => render()).observe(scroller);
  space.addEventListener("click", (event) => {
    const tile = event.target.closest(".tile");
    if (!tile) return;
    const index = Number(tile.dataset.index);
    if (event.target.type === "checkbox") {
      if (state.running) event.preventDefault();
      else {
        tile.classList.toggle("chosen", event.target.checked);
        onChoose(index, event.target.checked);
      }
    } else if (event.target.closest(".open")) {
      active = Number(tile.dataset.position);
      onOpen(index);
    }
  });
  // The arrows move between tiles, a row's worth up and down.
  space.addEventListener("keydown", (event) => {
    const tile = event.target.closest(".tile");
    if (!tile || event.altKey || event.ctrlKey || event.metaKey) return;
    const position = Number(tile.dataset.position);
    const to = { ArrowRight: position + 1, ArrowLeft: position - 1, ArrowDown: position + columns,
      ArrowUp: position - columns, Home: 0, End: items.length - 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    moveTo(to);
  });
  space.addEventListener("focusin", (event) => {
    const tile = event.target.closest(".tile");
    if (tile && Number(tile.dataset.position) !== active) {
      active = Number(tile.dataset.position);
      onOpen(Number(tile.dataset.index));
    }
  });

  return {
    // Shown for the archive open now: which entries are pictures is asked once.
    async show() {
      scroller.hidden = false;
      $("gallery-count").hidden = false;
      if (!mask) {
        mask = await new Promise((resolve) => {
          pending = resolve;
          worker.postMessage({ op: "pictures" });
        });
      }
      layOut();
    },
    hide() {
      scroller.hidden = true;
      $("gallery-count").hidden = true;
    },
    reset() {
      mask = null;
      items = [];
      active = 0;
      failed.clear();
      for (const bitmap of thumbs.values()) bitmap.close();
      thumbs.clear();
      held = 0;
      scroller.scrollTop = 0;
      refresh();
    },
    layOut: () => mask && layOut(),
    refresh,
    thumbArrived,
    picturesFound: ({ mask: found }) => pending && pending(found),
    held: () => held,
  };
}
