// The folder's pictures as images a phone can open: a picture file (.FRC) or an
// export (.PCX) read into colour indices, a PNG of them at the shape they have on
// the 4:3 screen, and the link that carries a picture's view (not its pixels).
'use strict';

window.QVPictures = (() => {
  // A screen pixel on the 4:3 monitor is 0.729 as wide as it is tall (640 x 350
  // shown at 4:3): 8 x 11 PNG pixels a screen pixel keep that within 0.3 % and
  // every edge sharp.
  const BLOCK_W = 8, BLOCK_H = 11;
  const AREA_W = 391, AREA_H = 291;
  const HEADER_LINES = 10;

  // An EGA colour value as red, green and blue (each 0, 85, 170 or 255).
  const egaRgb = v => [((v >> 2 & 1) * 2 + (v >> 5 & 1)) * 85, ((v >> 1 & 1) * 2 + (v >> 4 & 1)) * 85,
    ((v & 1) * 2 + (v >> 3 & 1)) * 85];

  // A picture file: its ten header lines and the picture area's colour indices.
  // A pixel block cut short leaves the rest of the picture at 0; null when the
  // header is not there.
  function readFrc(bytes) {
    const lines = [];
    let at = 0;
    while (lines.length < HEADER_LINES) {
      const cr = bytes.indexOf(13, at);
      if (cr < 0 || bytes[cr + 1] !== 10) return null;
      lines.push(String.fromCharCode(...bytes.subarray(at, cr)));
      at = cr + 2;
    }
    const indices = new Uint8Array(AREA_W * AREA_H);
    indices.set(bytes.subarray(at, at + indices.length));
    for (let i = 0; i < indices.length; ++i) indices[i] &= 15;
    return { lines, width: AREA_W, height: AREA_H, indices };
  }

  // An export: 4 planes of 1 bit, run-length encoded, its palette in the header.
  function readPcx(bytes) {
    if (bytes.length < 128 || bytes[0] !== 10 || bytes[2] !== 1 || bytes[3] !== 1 || bytes[65] !== 4) return null;
    const word = i => bytes[i] | bytes[i + 1] << 8;
    const width = word(8) - word(4) + 1, height = word(10) - word(6) + 1, perPlane = word(66);
    if (width <= 0 || height <= 0 || width > perPlane * 8 || width * height > 1 << 22) return null;
    const palette = [];
    for (let k = 0; k < 16; ++k) palette.push([bytes[16 + 3 * k], bytes[17 + 3 * k], bytes[18 + 3 * k]]);
    const indices = new Uint8Array(width * height);
    const line = new Uint8Array(4 * perPlane);
    let at = 128;
    for (let y = 0; y < height; ++y) {
      for (let n = 0; n < line.length;) {
        if (at >= bytes.length) return null;
        let v = bytes[at++], count = 1;
        if (v >= 192) {
          count = v - 192;
          v = bytes[at++];
        }
        while (count-- > 0 && n < line.length) line[n++] = v;
      }
      for (let x = 0; x < width; ++x) {
        let index = 0;
        for (let p = 0; p < 4; ++p) index |= (line[p * perPlane + (x >> 3)] >> (7 - (x & 7)) & 1) << p;
        indices[y * width + x] = index;
      }
    }
    return { width, height, indices, palette };
  }

  // The image of a file of the folder, or null: a picture in the palette given (16
  // EGA values, those of the screen), an export in its own.
  function imageOf(name, bytes, screenPalette) {
    if (/\.frc$/i.test(name)) {
      const frc = readFrc(bytes);
      return frc && { ...frc, palette: screenPalette.map(egaRgb) };
    }
    if (/\.pcx$/i.test(name)) return readPcx(bytes);
    return null;
  }

  // ---- PNG: 8-bit indexed, each pixel a BLOCK_W x BLOCK_H block ----
  const CRC = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function chunk(type, body) {
    const out = new Uint8Array(12 + body.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, body.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(body, 8);
    let c = 0xffffffff;
    for (let i = 4; i < 8 + body.length; ++i) c = CRC[(c ^ out[i]) & 255] ^ (c >>> 8);
    view.setUint32(8 + body.length, (c ^ 0xffffffff) >>> 0);
    return out;
  }
  async function zlib(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  async function png(image) {
    const w = image.width * BLOCK_W, h = image.height * BLOCK_H, stride = w + 1;
    const raw = new Uint8Array(h * stride);
    for (let y = 0; y < image.height; ++y) {
      const row = y * BLOCK_H * stride;
      for (let x = 0; x < image.width; ++x) {
        raw.fill(image.indices[y * image.width + x], row + 1 + x * BLOCK_W, row + 1 + (x + 1) * BLOCK_W);
      }
      // The block's other rows repeat the first: filter "up", all zeros.
      for (let k = 1; k < BLOCK_H; ++k) raw[row + k * stride] = 2;
    }
    const header = new Uint8Array(13);
    new DataView(header.buffer).setUint32(0, w);
    new DataView(header.buffer).setUint32(4, h);
    header.set([8, 3, 0, 0, 0], 8);
    const plte = new Uint8Array(image.palette.flat());
    const parts = [Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a), chunk('IHDR', header),
      chunk('PLTE', plte), chunk('IDAT', await zlib(raw)), chunk('IEND', new Uint8Array(0))];
    return new Blob(parts, { type: 'image/png' });
  }

  // A small picture for the file list, drawn into the canvas given.
  function drawThumbnail(canvas, image) {
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext('2d');
    const data = g.createImageData(image.width, image.height);
    for (let i = 0; i < image.indices.length; ++i) data.data.set([...image.palette[image.indices[i]], 255], i * 4);
    g.putImageData(data, 0, 0);
    canvas.style.aspectRatio = `${image.width * BLOCK_W} / ${image.height * BLOCK_H}`;
  }

  // ---- The link of a picture: its view, not its pixels ----
  // #picture=NAME&type=M-CYCLIC&detail=192&view=XSTART,XSTOP,XPIVOT,YSTART,YSTOP,YPIVOT&palette=16 values
  // The reals are the picture file's own text, so the view read back is the sender's to the last bit.
  const LINK_MAX = 1000;
  const NAME = /^[A-Z0-9_\-!#$%&'()@^{}~]{1,8}$/;
  const ENGINE = /^[JM]-(BANDED|CYCLIC)$/;
  const REAL = /^[+-]?(\d+\.?\d*|\.\d+)(E[+-]?\d{1,4})?$/i;

  function linkOf(frc, screenPalette, base) {
    const [name, type, , ...rest] = frc.lines;
    const params = new URLSearchParams();
    params.set('picture', name.trim());
    params.set('type', type.trim());
    params.set('detail', rest[6].trim());
    params.set('view', rest.slice(0, 6).map(s => s.trim()).join(','));
    params.set('palette', screenPalette.map(v => v & 63).join(','));
    return base + '#' + params.toString();
  }

  // What a link's fragment asks for, or { trouble } saying what is wrong with it;
  // null for a fragment that is no picture's link.
  function readLink(hash) {
    if (!/^#picture=/.test(hash)) return null;
    if (hash.length > LINK_MAX) return { trouble: `The link is too long (${hash.length} characters; a picture's link has some hundreds).` };
    const damaged = what => ({ trouble: `The link is damaged (${what}): nothing was added.` });
    let params;
    try {
      params = new URLSearchParams(hash.slice(1));
    } catch {
      return damaged('it cannot be read');
    }
    const name = (params.get('picture') || '').toUpperCase();
    const type = (params.get('type') || '').toUpperCase();
    const detail = params.get('detail') || '';
    const view = (params.get('view') || '').split(',');
    const palette = (params.get('palette') || '').split(',');
    if (!NAME.test(name) || name === 'CANCEL') return damaged('no picture name of up to 8 letters');
    if (!type) return { trouble: 'The link names no engine: nothing was added.' };
    if (!ENGINE.test(type)) return { trouble: `The link names no engine of this explorer (${type.slice(0, 20)}): nothing was added.` };
    if (!/^-?\d{1,5}$/.test(detail) || Math.abs(Number(detail)) > 32767) return damaged('its detail');
    const wellFormed = s => REAL.test(s) && Number.isFinite(Number(s));
    if (view.length !== 6 || !view.every(wellFormed)) return damaged('its view');
    if (palette.length !== 16 || !palette.every(v => /^\d{1,2}$/.test(v) && Number(v) < 64)) return damaged('its palette');
    return { name, type, detail: Number(detail), view, palette: palette.map(Number) };
  }

  // The picture file a link's view becomes before the explorer draws it: LOAD reads
  // the view from it, and the SAVE after MAKE writes the pixels.
  function frcOf(name, link, dateText) {
    const lines = [name, link.type, dateText, ...link.view, String(link.detail)];
    const header = new TextEncoder().encode(lines.map(l => l + '\r\n').join(''));
    const file = new Uint8Array(header.length + AREA_W * AREA_H);
    file.set(header);
    return file;
  }

  // A palette file's 16 entries by the reader's rules (tokens between characters of
  // code 32 or less, 26 ends the file, missing entries 0), as the screen's registers.
  function readPal(bytes) {
    const text = String.fromCharCode(...bytes.subarray(0, Math.min(bytes.length, 4096)));
    const end = text.indexOf('\x1a');
    const tokens = (end >= 0 ? text.slice(0, end) : text).split(/\r?\n/).map(l => l.replace(/^[\x00-\x20]+/, ''))
      .filter(l => l !== '').map(l => l.split(/[\x00-\x20]/)[0]);
    const values = [];
    for (let i = 0; i < 16; ++i) {
      const t = tokens[i];
      if (t === undefined) values.push(0);
      else if (!/^[+-]?\d+$/.test(t)) return null;
      else values.push(Number(BigInt.asUintN(8, BigInt(t))) & 63);
    }
    return values;
  }

  return { imageOf, readFrc, png, drawThumbnail, linkOf, readLink, frcOf, readPal, BLOCK_W, BLOCK_H };
})();
