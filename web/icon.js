// The page's icon: a square cut from one of the show's pictures (an 8-bit
// RGB PNG, as zds-capture writes them), square as the picture is shown (at
// 4:3 its pixels are 5:6, wider than tall) and scaled down by averaging.
//   node web/icon.js IN.png OUT.png CX CY WIDTH SIZE
// CX CY: the square's centre in the picture's pixels; WIDTH: its width in
// them; SIZE: the icon's side.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function readPng(file) {
  const d = fs.readFileSync(file);
  if (d.length < 8 || d.toString('latin1', 1, 4) !== 'PNG') throw new Error(file + ': not a PNG');
  let width = 0, height = 0;
  const idat = [];
  for (let p = 8; p + 8 <= d.length;) {
    const n = d.readUInt32BE(p), type = d.toString('latin1', p + 4, p + 8), body = d.subarray(p + 8, p + 8 + n);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(file + ': not 8-bit RGB without interlace');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    p += 12 + n;
  }
  const stride = width * 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  if (!width || raw.length !== (stride + 1) * height) throw new Error(file + ': its pixels do not match its size');
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = y * (stride + 1) + 1, row = y * stride;
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? px[row + x - 3] : 0, b = y ? px[row - stride + x] : 0;
      const c = x >= 3 && y ? px[row - stride + x - 3] : 0;
      let v = raw[line + x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(file + ': unknown row filter ' + filter);
      px[row + x] = v & 255;
    }
  }
  return {width, height, px};
}

const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8), tail = Buffer.alloc(4);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}

function writePng(file, size, rgb) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((size * 3 + 1) * size);
  for (let y = 0; y < size; ++y) rgb.copy(raw, y * (size * 3 + 1) + 1, y * size * 3, (y + 1) * size * 3);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  fs.writeFileSync(file, Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, {level: 9})),
                                        chunk('IEND', Buffer.alloc(0))]));
}

const [input, output, ...numbers] = process.argv.slice(2);
const [cx, cy, across, size] = numbers.map(Number);
if (!output || !(across > 0) || !(size > 0)) {
  console.error('usage: icon.js IN.png OUT.png CX CY WIDTH SIZE');
  process.exit(2);
}
const picture = readPng(input);
const down = across * 5 / 6;  // the same length on the screen, in the picture's rows
const sub = 8;                // samples per icon pixel, each way
const rgb = Buffer.alloc(size * size * 3);
for (let y = 0; y < size; ++y) {
  for (let x = 0; x < size; ++x) {
    const sum = [0, 0, 0];
    for (let j = 0; j < sub; ++j) {
      for (let i = 0; i < sub; ++i) {
        const sx = Math.floor(cx - across / 2 + (x + (i + 0.5) / sub) * across / size);
        const sy = Math.floor(cy - down / 2 + (y + (j + 0.5) / sub) * down / size);
        const from = (Math.min(Math.max(sy, 0), picture.height - 1) * picture.width +
                      Math.min(Math.max(sx, 0), picture.width - 1)) * 3;
        for (let k = 0; k < 3; ++k) sum[k] += picture.px[from + k];
      }
    }
    for (let k = 0; k < 3; ++k) rgb[(y * size + x) * 3 + k] = Math.round(sum[k] / (sub * sub));
  }
}
writePng(output, size, rgb);
