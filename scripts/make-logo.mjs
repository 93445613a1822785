#!/usr/bin/env node
// Draws the application logo: 128×128 into web/public/logo.png when run,
// any size through logoPng() (the shell's icons use it).
// A rounded square in a blue diagonal gradient carries three white bars of
// falling length (layers of mist put in order) and a small four-point spark.
// Only node:zlib is used, so the logo can be regenerated on any machine.
import { deflateSync } from 'node:zlib';
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The drawing is laid out on a 128-unit square and scaled to the output size.
const UNITS = 128;
const SAMPLES = 4; // supersampling per axis, for smooth edges

const TOP = [0x4f, 0xa6, 0xff];
const BOTTOM = [0x1b, 0x4a, 0xb0];

// Signed distance to a rounded rectangle centred at (cx, cy).
function roundRect(x, y, cx, cy, halfW, halfH, r) {
  const qx = Math.abs(x - cx) - halfW + r;
  const qy = Math.abs(y - cy) - halfH + r;
  const ox = Math.max(qx, 0);
  const oy = Math.max(qy, 0);
  // Math.hypot is slow, and most points are beside a side, not past a corner.
  const outside = ox === 0 ? oy : oy === 0 ? ox : Math.hypot(ox, oy);
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

// Four-point star: a diamond whose sides curve inwards.
function spark(x, y, cx, cy, radius) {
  const dx = Math.abs(x - cx) / radius;
  const dy = Math.abs(y - cy) / radius;
  return Math.sqrt(dx) + Math.sqrt(dy) - 1;
}

const bars = [
  { x0: 30, width: 60, alpha: 1 },
  { x0: 30, width: 46, alpha: 0.86 },
  { x0: 30, width: 30, alpha: 0.72 },
].map((bar, i) => ({ ...bar, cy: 50 + i * 20, halfH: 6 }));

// Adds the colour at (x, y) to `sum` and says whether the logo covers the point. No arrays are
// made per point: an icon of 512 pixels looks at four million points.
function shade(x, y, sum) {
  if (roundRect(x, y, 64, 64, 60, 60, 28) > 0) return false;
  const t = Math.min(Math.max((x + y) / (2 * UNITS), 0), 1);
  // A soft highlight in the upper left keeps the square from looking flat.
  const glow = Math.max(0, 1 - Math.hypot(x - 30, y - 24) / 70) * 0.18;
  let white = 0;
  for (const bar of bars) {
    const halfW = bar.width / 2;
    // A unit's margin around the bar: what lies further out is surely not on it.
    if (Math.abs(y - bar.cy) > bar.halfH + 1 || x < bar.x0 - 1 || x > bar.x0 + bar.width + 1) continue;
    if (roundRect(x, y, bar.x0 + halfW, bar.cy, halfW, bar.halfH, bar.halfH) <= 0) {
      white = Math.max(white, bar.alpha);
    }
  }
  if (Math.abs(x - 92) <= 12 && Math.abs(y - 38) <= 12 && spark(x, y, 92, 38, 11) <= 0) white = 1;
  for (let i = 0; i < 3; i++) {
    let c = TOP[i] + (BOTTOM[i] - TOP[i]) * t;
    c += (255 - c) * glow;
    sum[i] += c + (255 - c) * white;
  }
  return true;
}

function render(size) {
  const scale = UNITS / size;
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    const row = py * (size * 4 + 1);
    raw[row] = 0; // filter type None
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0];
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          if (shade((px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale, sum)) covered++;
        }
      }
      const o = row + 1 + px * 4;
      if (covered > 0) {
        for (let i = 0; i < 3; i++) raw[o + i] = Math.round(sum[i] / covered);
      }
      raw[o + 3] = Math.round((covered / (SAMPLES * SAMPLES)) * 255);
    }
  }
  return raw;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function encodePng(raw, size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The logo as an RGBA PNG of size × size pixels. */
export function logoPng(size) {
  return encodePng(render(size), size);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'public', 'logo.png');
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, logoPng(UNITS));
  console.log(`wrote ${out}`);
}
