// Small pictures, sounds and texts made byte by byte for the preview's
// tests and the benchmark: PNG, BMP, an animated GIF, WAV and Ogg Opus.
import { deflateSync } from "node:zlib";
import { pngChunk } from "../../../web/png_chunks.mjs";

// An RGB picture; colour(x, y) -> [r, g, b]. noise adds pixels that do
// not compress, to make a large file.
export function png(width, height, colour = (x, y) => [x & 255, y & 255, 128], { level = 6 } = {}) {
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y++) {
    const at = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) raw.set(colour(x, y), at + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(raw, { level })), pngChunk("IEND", Buffer.alloc(0))]);
}

// 24 bits a pixel, rows bottom up, each padded to four bytes.
export function bmp(width, height, colour = (x, y) => [x & 255, y & 255, 64]) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  file.write("BM", 0, "latin1");
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const [r, g, b] = colour(x, height - 1 - y);
      file.set([b, g, r], 54 + y * stride + x * 3);
    }
  return file;
}

// Frames of two colours, looping; each frame's pixels coded with a clear
// code every two pixels, so that the codes stay three bits wide.
export function animatedGif(width, height, frames = 2) {
  const parts = [Buffer.from("GIF89a", "latin1")];
  const screen = Buffer.alloc(7);
  screen.writeUInt16LE(width, 0);
  screen.writeUInt16LE(height, 2);
  screen[4] = 0x80;  // a global table of two colours
  parts.push(screen, Buffer.from([255, 0, 0, 0, 0, 255]));
  parts.push(Buffer.from([0x21, 0xff, 11, ...Buffer.from("NETSCAPE2.0"), 3, 1, 0, 0, 0]));
  for (let f = 0; f < frames; f++) {
    parts.push(Buffer.from([0x21, 0xf9, 4, 0, 20, 0, 0, 0]));
    const descriptor = Buffer.alloc(10);
    descriptor[0] = 0x2c;
    descriptor.writeUInt16LE(width, 5);
    descriptor.writeUInt16LE(height, 7);
    parts.push(descriptor, Buffer.from([2]));
    const codes = [];
    for (let i = 0; i < width * height; i++) {
      if (i % 2 === 0) codes.push(4);
      codes.push(((i % width) < width / 2) === (f % 2 === 0) ? 0 : 1);
    }
    codes.push(5);
    const data = [];
    let bits = 0;
    let count = 0;
    for (const code of codes) {
      bits |= code << count;
      count += 3;
      while (count >= 8) {
        data.push(bits & 255);
        bits >>= 8;
        count -= 8;
      }
    }
    if (count) data.push(bits & 255);
    for (let at = 0; at < data.length; at += 255) {
      const block = data.slice(at, at + 255);
      parts.push(Buffer.from([block.length, ...block]));
    }
    parts.push(Buffer.from([0]));
  }
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}

// Mono 16-bit PCM, a tone of the given seconds.
export function wav(seconds, rate = 8000) {
  const samples = Math.round(seconds * rate);
  const file = Buffer.alloc(44 + samples * 2);
  file.write("RIFF", 0, "latin1");
  file.writeUInt32LE(file.length - 8, 4);
  file.write("WAVEfmt ", 8, "latin1");
  file.writeUInt32LE(16, 16);
  file.writeUInt16LE(1, 20);
  file.writeUInt16LE(1, 22);
  file.writeUInt32LE(rate, 24);
  file.writeUInt32LE(rate * 2, 28);
  file.writeUInt16LE(2, 32);
  file.writeUInt16LE(16, 34);
  file.write("data", 36, "latin1");
  file.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) file.writeInt16LE(Math.round(8000 * Math.sin((i * 2 * Math.PI * 440) / rate)), 44 + i * 2);
  return file;
}

// Ogg pages: CRC-32 of polynomial 0x04C11DB7, unreflected.
const oggTable = Array.from({ length: 256 }, (_, n) => {
  let c = n << 24;
  for (let k = 0; k < 8; k++) c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : c << 1;
  return c >>> 0;
});
function oggPage(packets, { type = 0, granule = 0n, sequence }) {
  const lacing = [];
  for (const packet of packets) {
    let left = packet.length;
    while (left >= 255) {
      lacing.push(255);
      left -= 255;
    }
    lacing.push(left);
  }
  const head = Buffer.alloc(27);
  head.write("OggS", 0, "latin1");
  head[5] = type;
  head.writeBigUInt64LE(granule, 6);
  head.writeUInt32LE(0x50425821, 14);
  head.writeUInt32LE(sequence, 18);
  head[26] = lacing.length;
  const page = Buffer.concat([head, Buffer.from(lacing), ...packets]);
  let crc = 0;
  for (const b of page) crc = ((crc << 8) ^ oggTable[((crc >>> 24) ^ b) & 255]) >>> 0;
  page.writeUInt32LE(crc, 22);
  return page;
}

// Ogg Opus of silent 20 ms frames (the three bytes of Opus's silence).
export function oggOpus(seconds) {
  const preSkip = 312;
  const head = Buffer.alloc(19);
  head.write("OpusHead", 0, "latin1");
  head[8] = 1;
  head[9] = 1;
  head.writeUInt16LE(preSkip, 10);
  head.writeUInt32LE(48000, 12);
  const tags = Buffer.concat([Buffer.from("OpusTags", "latin1"), Buffer.from([4, 0, 0, 0]), Buffer.from("test"),
    Buffer.alloc(4)]);
  const frames = Math.round(seconds * 50);
  const packets = Array.from({ length: frames }, () => Buffer.from([0xf8, 0xff, 0xfe]));
  return Buffer.concat([
    oggPage([head], { type: 2, sequence: 0 }),
    oggPage([tags], { sequence: 1 }),
    oggPage(packets, { type: 4, granule: BigInt(preSkip + frames * 960), sequence: 2 }),
  ]);
}
