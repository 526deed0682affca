// The service worker: the page works offline once it has been opened, and
// can be installed as an app. The build puts the site's files and a
// version made from their contents in front of this file (precache,
// version): a new build is a new cache, and the old one is dropped.
const cacheName = `pbx-unpacker-${version}`;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(precache)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name !== cacheName).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

// Downloads the page streams through this worker: the page hands over a
// port and a name, then opens download/ID; the answer's body is read from
// the port a chunk at a time, asked for as the browser takes them. A port
// that says abort errors the download, so that the browser never shows a
// stopped zip as complete.
const downloads = new Map();  // id: {port, name} or a promise's resolve

self.addEventListener("message", (event) => {
  const { op, id, name } = event.data || {};
  if (op !== "download") return;
  const waiting = downloads.get(id);
  downloads.set(id, { port: event.ports[0], name });
  if (typeof waiting === "function") waiting();
  event.source && event.source.postMessage({ op: "downloadReady", id });
});

// The download's request may come before its message: it waits a while.
function downloadOf(id) {
  const known = downloads.get(id);
  if (known && typeof known !== "function") return Promise.resolve(known);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 10000);
    downloads.set(id, () => {
      clearTimeout(timer);
      resolve(downloads.get(id));
    });
  });
}

function streamOf({ port }) {
  let next = null;
  const queue = [];
  port.onmessage = ({ data }) => {
    queue.push(data);
    if (next) {
      const wake = next;
      next = null;
      wake();
    }
  };
  return new ReadableStream({
    async pull(controller) {
      port.postMessage("pull");
      while (!queue.length) await new Promise((resolve) => { next = resolve; });
      const message = queue.shift();
      if (message.chunk) controller.enqueue(new Uint8Array(message.chunk.buffer, message.chunk.byteOffset,
        message.chunk.byteLength));
      else if (message.done) controller.close();
      else controller.error(new Error("stopped"));
    },
    cancel() {
      port.postMessage("cancel");
    },
  }, { highWaterMark: 0 });
}

async function downloadResponse(id) {
  const download = await downloadOf(id);
  downloads.delete(id);
  if (!download) return new Response(null, { status: 404 });
  const encoded = encodeURIComponent(download.name).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16)}`);
  return new Response(streamOf(download), {
    headers: {
      "Content-Type": "application/octet-stream",
      "Content-Disposition": `attachment; filename*=UTF-8''${encoded}`,
      "X-Content-Type-Options": "nosniff",
    },
  });
}

// The site's own files from the cache, the rest (nothing else is asked
// for) from the network. A page's address with a query is its index.
self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  const download = url.pathname.match(/\/download\/([0-9a-z-]+)$/);
  if (download) {
    event.respondWith(downloadResponse(download[1]));
    return;
  }
  event.respondWith(
    caches.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request)),
  );
});
