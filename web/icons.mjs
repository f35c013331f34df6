// The page's icons, drawn here at build time: the player's '@' in the
// accent colour on the page's background, as PNG files of any size. The
// glyph is four strokes (the inner ring, its stem, the turn at the stem's foot
// and the outer arc), each pixel inked by its distance from them, sampled
// 4 by 4 for smooth edges. Nothing is fetched or read from anywhere.
import zlib from 'node:zlib';

const BACKGROUND = [0x11, 0x11, 0x11];
const INK = [0xff, 0xd7, 0x5f];

// The glyph in a square from -1 to 1, y up: its strokes' centre lines.
const INNER = 0.3; // the inner ring's radius
const OUTER = 0.76; // the outer arc's radius
const STROKE = 0.17; // every stroke's width
const TURN_CENTRE = (INNER + OUTER) / 2;
const TURN = (OUTER - INNER) / 2;
const OUTER_END = (318 / 180) * Math.PI; // the outer arc runs from 0 to here, anticlockwise

function angleOf(x, y) {
  const a = Math.atan2(y, x);
  return a < 0 ? a + 2 * Math.PI : a;
}

// Distance from (x, y) to an arc of radius r about (cx, cy) from angle a0 to a1.
function arcDistance(x, y, cx, cy, r, a0, a1) {
  const a = angleOf(x - cx, y - cy);
  if (a >= a0 && a <= a1) return Math.abs(Math.hypot(x - cx, y - cy) - r);
  const end = (t) => Math.hypot(x - cx - r * Math.cos(t), y - cy - r * Math.sin(t));
  return Math.min(end(a0), end(a1));
}

function segmentDistance(x, y, x0, y0, x1, y1) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  const t = Math.max(0, Math.min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - x0 - t * dx, y - y0 - t * dy);
}

function inked(x, y) {
  const d = Math.min(
    Math.abs(Math.hypot(x, y) - INNER),
    segmentDistance(x, y, INNER, INNER, INNER, 0),
    arcDistance(x, y, TURN_CENTRE, 0, TURN, Math.PI, 2 * Math.PI),
    arcDistance(x, y, 0, 0, OUTER, 0, OUTER_END),
  );
  return d <= STROKE / 2;
}

// The icon's pixels, RGBA: the glyph's outer edge `extent` of the icon's
// half-width from its centre (maskable icons keep it inside the safe circle).
export function drawIcon(size, extent) {
  const pixels = Buffer.alloc(size * size * 4);
  const scale = (OUTER + STROKE / 2) / (extent * (size / 2));
  const SAMPLES = 4;
  for (let py = 0; py < size; py += 1) {
    for (let px = 0; px < size; px += 1) {
      let hits = 0;
      for (let sy = 0; sy < SAMPLES; sy += 1) {
        for (let sx = 0; sx < SAMPLES; sx += 1) {
          const x = (px + (sx + 0.5) / SAMPLES - size / 2) * scale;
          const y = (size / 2 - (py + (sy + 0.5) / SAMPLES)) * scale;
          if (inked(x, y)) hits += 1;
        }
      }
      const k = hits / (SAMPLES * SAMPLES);
      const at = (py * size + px) * 4;
      for (let c = 0; c < 3; c += 1) pixels[at + c] = Math.round(BACKGROUND[c] + (INK[c] - BACKGROUND[c]) * k);
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}

// --- PNG -----------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A PNG file of RGBA pixels, 8 bits a channel, no filtering.
export function encodePng(size, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter method, no interlace
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y += 1) {
    pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The icons the page and its manifest name: file name, size, and the glyph's
// extent from the centre as a part of the half-width. A maskable icon may be
// cut to a circle of 80% of its width, so its glyph stays within 70%.
export const ICONS = [
  { file: 'icon-180.png', size: 180, extent: 0.85, purpose: null }, // apple-touch-icon
  { file: 'icon-192.png', size: 192, extent: 0.85, purpose: 'any' },
  { file: 'icon-512.png', size: 512, extent: 0.85, purpose: 'any' },
  { file: 'icon-maskable-512.png', size: 512, extent: 0.7, purpose: 'maskable' },
];
