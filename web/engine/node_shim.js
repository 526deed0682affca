// Emscripten 3.1.6 writes an ES module whose node branch still uses
// CommonJS's require and __dirname: they are made here for node, and left
// undefined in a worker, where that branch never runs.
const [require, __dirname] =
  typeof process === "object" && process.versions && process.versions.node
    ? await (async () => {
        const { createRequire } = await import("node:module");
        const { dirname } = await import("node:path");
        const { fileURLToPath } = await import("node:url");
        return [createRequire(import.meta.url), dirname(fileURLToPath(import.meta.url))];
      })()
    : [undefined, undefined];
