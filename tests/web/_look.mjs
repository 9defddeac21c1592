import { launch, serve } from './browser.mjs';
import { resolve } from 'node:path';
const site = resolve(process.argv[2]);
const sizes = JSON.parse(process.argv[3] || '[[1200,800,1]]');
const { server, url } = await serve(site);
const browser = await launch();
const page = await browser.newPage();
page.on('console', m => console.log('console:', m.text()));
page.on('pageerror', e => console.log('pageerror:', e.message));
for (const [w, h, dpr, touch] of sizes) {
  await page.setViewport({ width: w, height: h, deviceScaleFactor: dpr || 1, hasTouch: !!touch, isMobile: !!touch });
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.QV && QV.frames > 0, { timeout: 30000 });
  await new Promise(r => setTimeout(r, 500));
  const m = await page.evaluate(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { w: r.width, h: r.height, ratio: r.width / r.height, sw: document.documentElement.scrollWidth, iw: innerWidth, status: document.getElementById('status').textContent, files: [...document.querySelectorAll('#files a')].map(a => a.textContent).join(' ') }; });
  console.log(w, h, Date.now() - t0, 'ms', JSON.stringify(m));
  await page.screenshot({ path: `/tmp/look/${w}x${h}.png`, fullPage: true });
}
await browser.close(); server.close();
