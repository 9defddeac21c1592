// Reads 8-bit PNG files, RGB (the headless machine's screenshots) or indexed (the
// page's pictures), into RGB bytes.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

export function readPngRgb(path) {
  return decodePngRgb(readFileSync(path), path);
}

export function decodePngRgb(file, path = 'PNG') {
  if (file.readUInt32BE(0) !== 0x89504e47) throw new Error(`${path}: not a PNG file`);
  let width = 0, height = 0, indexed = false, palette = null;
  const data = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 3) || body[12] !== 0) throw new Error(`${path}: not 8-bit RGB or indexed, non-interlaced`);
      indexed = body[9] === 3;
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const bpp = indexed ? 1 : 3;
  const stride = width * bpp;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? rgb[y * stride + i - bpp] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? rgb[(y - 1) * stride + i - bpp] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + i] = v & 255;
    }
  }
  if (!indexed) return { width, height, rgb };
  const out = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) palette.copy(out, i * 3, rgb[i] * 3, rgb[i] * 3 + 3);
  return { width, height, rgb: out };
}
