// A zip written front to back as its entries' bytes come, stored (PBX
// entries are game data, mostly compressed already), never held whole:
// each entry's header, then its bytes, then a data descriptor with its
// CRC-32 and size; the central directory at the end. A PBX entry stays
// below 2 GiB, so an entry's own sizes always fit in 32 bits; a zip past
// 4 GiB or 65,535 entries takes Zip64's records for the offsets and the
// count, as unzip, 7-Zip, Windows and Python's zipfile read them.

const crcTable = (() => {
  const tables = Array.from({ length: 8 }, () => new Uint32Array(256));
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[0][n] = c >>> 0;
  }
  for (let n = 0; n < 256; n++)
    for (let t = 1; t < 8; t++) tables[t][n] = (tables[t - 1][n] >>> 8) ^ tables[0][tables[t - 1][n] & 0xff];
  return tables;
})();

// CRC-32 of bytes continued from crc, eight bytes a turn.
export function crc32(bytes, crc = 0) {
  const [t0, t1, t2, t3, t4, t5, t6, t7] = crcTable;
  let c = ~crc >>> 0;
  let i = 0;
  const end8 = bytes.length - (bytes.length % 8);
  for (; i < end8; i += 8) {
    const a = (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24)) ^ c;
    c = t7[a & 0xff] ^ t6[(a >>> 8) & 0xff] ^ t5[(a >>> 16) & 0xff] ^ t4[a >>> 24] ^
      t3[bytes[i + 4]] ^ t2[bytes[i + 5]] ^ t1[bytes[i + 6]] ^ t0[bytes[i + 7]];
  }
  for (; i < bytes.length; i++) c = t0[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const max32 = 0xffffffff;
const max16 = 0xffff;
const utf8 = new TextEncoder();

// Little-endian fields into a new array.
class Record {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
    this.at = 0;
  }
  u16(value) {
    this.view.setUint16(this.at, value, true);
    this.at += 2;
    return this;
  }
  u32(value) {
    this.view.setUint32(this.at, value >>> 0, true);
    this.at += 4;
    return this;
  }
  u64(value) {
    this.view.setBigUint64(this.at, BigInt(value), true);
    this.at += 8;
    return this;
  }
  raw(bytes) {
    this.bytes.set(bytes, this.at);
    this.at += bytes.length;
    return this;
  }
}

// The time of the zip's making in MS-DOS's two fields.
function dosTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const flagDescriptor = 0x0008;
const flagUtf8 = 0x0800;

// Bytes gathered into chunks of chunkSize for a destination that is best
// given few large writes: out(chunk) takes each chunk in order and may
// answer with a promise, awaited before the next. put copies the bytes at
// once, so the caller's may change as soon as it returns; it answers a
// promise only when a chunk went out. offset counts every byte put.
export class Chunks {
  constructor(out, chunkSize = 4 << 20, offset = 0, buffer = new Uint8Array(chunkSize)) {
    this.out = out;
    this.buffer = buffer;
    this.filled = 0;
    this.offset = offset;
  }

  put(bytes) {
    this.offset += bytes.length;
    if (this.filled + bytes.length <= this.buffer.length) {
      this.buffer.set(bytes, this.filled);
      this.filled += bytes.length;
      return this.filled === this.buffer.length ? this.flush() : null;
    }
    const held = bytes.slice();  // one write's worth, while the chunk goes out
    return this.flush().then(() => this.putHeld(held));
  }

  async putHeld(bytes) {
    for (let at = 0; at < bytes.length;) {
      const n = Math.min(bytes.length - at, this.buffer.length - this.filled);
      this.buffer.set(bytes.subarray(at, at + n), this.filled);
      this.filled += n;
      at += n;
      if (this.filled === this.buffer.length) await this.flush();
    }
  }

  async flush() {
    if (!this.filled) return;
    const chunk = this.buffer.subarray(0, this.filled);
    this.filled = 0;
    await this.out(chunk);
  }
}

// The zip's pieces go to out through Chunks; offset is where its first
// byte goes (the tests start it past 4 GiB).
export class ZipWriter {
  constructor(out, { chunkSize = 4 << 20, date = new Date(), offset = 0 } = {}) {
    this.chunks = new Chunks(out, chunkSize, offset);
    this.stamp = dosTime(date);
    this.central = [];
    this.entry = null;
  }

  get offset() {
    return this.chunks.offset;
  }

  put(bytes) {
    return this.chunks.put(bytes);
  }

  flush() {
    return this.chunks.flush();
  }

  begin(name) {
    const encoded = utf8.encode(name);
    const ascii = encoded.every((byte) => byte < 0x80);
    this.entry = { name: encoded, flags: flagDescriptor | (ascii ? 0 : flagUtf8), offset: this.offset, crc: 0, size: 0 };
    const header = new Record(30 + encoded.length)
      .u32(0x04034b50).u16(20).u16(this.entry.flags).u16(0)
      .u16(this.stamp.time).u16(this.stamp.date)
      .u32(0).u32(0).u32(0)
      .u16(encoded.length).u16(0)
      .raw(encoded);
    return this.put(header.bytes);
  }

  data(bytes) {
    this.entry.crc = crc32(bytes, this.entry.crc);
    this.entry.size += bytes.length;
    return this.put(bytes);
  }

  end() {
    const { entry } = this;
    this.central.push(entry);
    this.entry = null;
    return this.put(new Record(16).u32(0x08074b50).u32(entry.crc).u32(entry.size).u32(entry.size).bytes);
  }

  // The entry begun is left out, as a stopped one: its bytes stay where
  // they are, unnamed by the directory.
  drop() {
    this.entry = null;
  }

  async finish() {
    const start = this.offset;
    for (const entry of this.central) await this.put(this.centralRecord(entry));
    const size = this.offset - start;
    const count = this.central.length;
    if (count >= max16 || start >= max32 || size >= max32) {
      const zip64End = this.offset;
      await this.put(new Record(56)
        .u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0)
        .u64(count).u64(count).u64(size).u64(start).bytes);
      await this.put(new Record(20).u32(0x07064b50).u32(0).u64(zip64End).u32(1).bytes);
    }
    await this.put(new Record(22)
      .u32(0x06054b50).u16(0).u16(0)
      .u16(Math.min(count, max16)).u16(Math.min(count, max16))
      .u32(Math.min(size, max32)).u32(Math.min(start, max32)).u16(0).bytes);
    await this.flush();
  }

  // An offset past 4 GiB goes into a Zip64 extra field; the sizes never
  // need one.
  centralRecord(entry) {
    const far = entry.offset >= max32;
    const record = new Record(46 + entry.name.length + (far ? 12 : 0))
      .u32(0x02014b50).u16(far ? 45 : 20).u16(far ? 45 : 20).u16(entry.flags).u16(0)
      .u16(this.stamp.time).u16(this.stamp.date)
      .u32(entry.crc).u32(entry.size).u32(entry.size)
      .u16(entry.name.length).u16(far ? 12 : 0).u16(0).u16(0).u16(0).u32(0)
      .u32(far ? max32 : entry.offset)
      .raw(entry.name);
    if (far) record.u16(0x0001).u16(8).u64(entry.offset);
    return record.bytes;
  }
}
