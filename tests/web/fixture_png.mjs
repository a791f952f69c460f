// Writes a true-colour PNG of WIDTH x HEIGHT to OUT, for pictures made with qpx encode: bands
// of many colours, so that every mode's colour mapping has work to do.
//
//   node fixture_png.mjs OUT WIDTH HEIGHT
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [out, width, height] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(width, 0);
header.writeUInt32BE(height, 4);
header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
const rows = Buffer.alloc((width * 3 + 1) * height);
for (let y = 0; y < height; ++y)
  for (let x = 0; x < width; ++x) {
    const at = y * (width * 3 + 1) + 1 + x * 3;
    rows[at] = (x * 255) / Math.max(1, width - 1);
    rows[at + 1] = (y * 255) / Math.max(1, height - 1);
    rows[at + 2] = ((x + y) % 32) * 8;
  }
writeFileSync(out, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                                  chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
