// The page's zip writer under node, read back by Python's zipfile: the
// ordinary zip, one of more than 65,535 entries (Zip64's count) and one
// whose entries begin on both sides of 4 GiB (Zip64's offsets; the zip is
// written as if 4 GiB less a little came before it, which zipfile reads as
// data in front of a zip, as for a self-extracting one).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, openSync, writeSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { repo, scratch } from "./support.mjs";

const { ZipWriter, crc32 } = await import(join(repo, "web/page/zip_writer.js"));

const folder = scratch("zip-writer");

// What Python's zipfile makes of a zip: its entries' names and bytes
// (hex), whether each name is marked UTF-8, its CRC check, and whether the
// directory needed Zip64.
const readBack = `import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
infos = z.infolist()
with open(sys.argv[1], "rb") as f:
    zip64 = b"PK\\x06\\x06" in f.read()[-200:]
print(json.dumps({"count": len(infos), "bad": z.testzip(), "zip64": zip64,
  "first": [[i.filename, z.read(i).hex(), bool(i.flag_bits & 0x800)] for i in infos[:3]],
  "last": [infos[-1].filename, z.read(infos[-1]).hex()]}))`;

async function writeZip(path, entries, options) {
  const fd = openSync(path, "w");
  try {
    // Small chunks and pieces that straddle them, as the engine's writes do.
    const zip = new ZipWriter((chunk) => { writeSync(fd, chunk); }, { chunkSize: 1000, ...options });
    for (const [name, bytes] of entries) {
      await zip.begin(name);
      for (let at = 0; at < bytes.length; at += 700) await zip.data(bytes.subarray(at, at + 700));
      await zip.end();
    }
    await zip.finish();
  } finally {
    closeSync(fd);
  }
}

const bytesOf = (seed, length) => Buffer.from(Array.from({ length }, (_, i) => (seed * 31 + i * 7) & 0xff));

const cases = [
  { name: "small", count: 3, zip64: false },
  { name: "many", count: 70000, zip64: true },
  { name: "far", count: 5, zip64: true, offset: 0xffffffff - 2500 },
];

for (const { name, count, zip64, offset } of cases) {
  test(`a zip of ${count} entries${offset ? " past 4 GiB" : ""} reads back whole (${name})`, async () => {
    const entries = Array.from({ length: count }, (_, i) =>
      [i === 1 ? "表/ソース.bin" : `d${i % 7}/e${i}.bin`, bytesOf(i, i < 5 ? 1500 + i : i % 13)]);
    const path = join(folder, `${name}.zip`);
    await writeZip(path, entries, { offset });
    const read = JSON.parse(execFileSync("python3", ["-c", readBack, path], { encoding: "utf8", maxBuffer: 1 << 26 }));
    assert.equal(read.count, count);
    assert.equal(read.bad, null);
    assert.equal(read.zip64, zip64);
    assert.deepEqual(read.first, entries.slice(0, 3).map(([entryName, bytes]) =>
      [entryName, bytes.toString("hex"), !/^[\x20-\x7e]*$/.test(entryName)]));
    assert.deepEqual(read.last, [entries[count - 1][0], entries[count - 1][1].toString("hex")]);
  });
}

test("the CRC-32 of pieces is the CRC-32 of their whole", () => {
  const whole = bytesOf(9, 100003);
  let crc = 0;
  for (let at = 0; at < whole.length; at += 777) crc = crc32(whole.subarray(at, at + 777), crc);
  assert.equal(crc, crc32(whole));
  assert.equal(crc32(Buffer.from("123456789")), 0xcbf43926);
});
