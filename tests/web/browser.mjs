// What the browser tests share: the site served on a free port of 127.0.0.1,
// Debian's Chromium started headless with a fresh profile, and readers of the
// page's canvas.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// What makes the page cross-origin isolated, so that it may share memory with its
// Web Workers.
export const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};

// Serves the files of one folder, nothing above it; isolated unless asked not to
// be. With { asStaticHost: true } as a plain static host does: no Cache-Control, an
// old Last-Modified, so that the browser's HTTP cache keeps what it got for a long
// while of its own accord.
export async function serve(root, { asStaticHost = false, isolated = true } = {}) {
  let down = false;
  const server = createServer((req, res) => {
    // A network that is gone for every client, the page's service worker too.
    if (down) {
      req.socket.destroy();
      return;
    }
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = normalize(join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname)));
    if (!path.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let body;
    try {
      if (!statSync(path).isFile()) throw new Error('not a file');
      body = readFileSync(path);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const caching = asStaticHost ? { 'Last-Modified': 'Wed, 01 Jan 2020 00:00:00 GMT' } : { 'Cache-Control': 'no-store' };
    res.writeHead(200, {
      'Content-Type': TYPES[extname(path)] || 'application/octet-stream', ...caching,
      ...(isolated ? ISOLATION : {}),
    });
    res.end(body);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const offline = gone => {
    down = gone;
    if (gone) server.closeAllConnections();
  };
  return { server, url: `http://127.0.0.1:${server.address().port}/`, offline };
}

export function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// A fresh browser with an empty profile; its folder goes when it closes. Scroll
// bars take room as on a desktop (puppeteer hides them by default).
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'qv-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), args, headless: true, userDataDir: profile, ignoreDefaultArgs: ['--hide-scrollbars'],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Every request of the page must stay on the page's own server.
export function watchRequests(page, origin) {
  const outside = [];
  page.on('request', r => {
    if (!r.url().startsWith(origin) && !r.url().startsWith('blob:') && !r.url().startsWith('data:')) outside.push(r.url());
  });
  return outside;
}

// The canvas as 640 x 350 RGB bytes.
export async function canvasRgb(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, 640, 350).data;
    const rgb = new Uint8Array(640 * 350 * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) {
      rgb[j++] = d[i];
      rgb[j++] = d[i + 1];
      rgb[j++] = d[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// A point of the 640 x 350 screen in the page's coordinates. Mouse events carry
// whole CSS pixels: the point is one of those inside the screen pixel.
export async function pagePoint(page, x, y) {
  return page.evaluate((sx, sy) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const inside = (start, size, n, count) => {
      const lo = start + n * size / count, hi = start + (n + 1) * size / count;
      const whole = Math.ceil(lo + 1e-6);
      return whole < hi ? whole : (lo + hi) / 2;
    };
    return [inside(r.left, r.width, sx, 640), inside(r.top, r.height, sy, 350)];
  }, x, y);
}

export async function click(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.move(px, py);
  await page.mouse.down();
  await page.mouse.up();
}

export async function move(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.mouse.move(px, py);
}

export function tempFolder(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}
