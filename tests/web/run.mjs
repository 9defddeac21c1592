// The web edition's browser tests: the page in Debian's Chromium, headless,
// against the native shell on the headless machine.
//   node run.mjs SITE_DIR NATIVE_BIN_DIR SOURCE_DIR
import { readFileSync, writeFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch, serve, tempFolder, watchRequests, canvasRgb } from './browser.mjs';
import {
  compare, firstVisitFolder, runNative, runPage, sleep, waitForPicture, waitForReady,
  TYPE, MAKE, LOAD, EXPORT, COLOR, CYCLE, DETAIL, wait, button, command, row, enter, typed, pick, ENGINES, make,
  pivot, zoomIn, keyboardView, detail768, pastMessage, save, MESSAGE_MS,
} from './steps.mjs';
import { visitorCases } from './visitors.mjs';

const [site, nativeBin, sourceDir] = process.argv.slice(2).map(p => resolve(p));
if (process.argv.length !== 5) {
  console.error('usage: node run.mjs SITE_DIR NATIVE_BIN_DIR SOURCE_DIR');
  process.exit(2);
}

const failures = [];
const figures = [];
const { server, url } = await serve(site);
const origin = url.replace(/\/$/, '');

// The body gets a page of a fresh browser; `home` is the address its requests
// must stay under (the site's server unless a case serves a copy of its own).
async function withPage(body, home = origin) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 800 });
    page.on('pageerror', e => failures.push(`page error: ${e.message}`));
    const outside = watchRequests(page, home);
    await body(page, browser);
    if (outside.length) failures.push(`requests outside the page's folder: ${outside.join(', ')}`);
  } finally {
    await browser.close();
  }
}

async function open(page) {
  const start = Date.now();
  await page.goto(url);
  await waitForReady(page);
  return start;
}

function check(ok, what) {
  if (!ok) failures.push(what);
}

// ---- The same steps give the same pictures ----
async function samePictures() {
  const steps = ['wait 300', 'shot main'];
  for (const [name, k] of Object.entries(ENGINES)) {
    if (name === 'J-BANDED') steps.push(...pivot(330, 120));
    steps.push(...pick(TYPE, k), `shot type-${name}`, ...make(`make-${name}`));
  }
  steps.push(...zoomIn(300, 100, 560, 260), ...make('zoom-make'));
  // DEFAULT.PAL comes first in the picker.
  steps.push(...pick(COLOR, 1), wait(300), 'shot color-fire');
  // The key falls in the middle of a step of 250 ms, after the note's box.
  steps.push(...command(CYCLE), wait(MESSAGE_MS + 826), 'key Space', wait(300), 'shot cycled');
  steps.push(...save('WEBPIC'), 'shot saved');
  steps.push(...command(EXPORT), ...typed('WEBPIC'), pastMessage(), 'shot exported');
  steps.push('restart', 'wait 300', 'shot reloaded');
  steps.push(...command(LOAD), ...typed('WEBPIC'), pastMessage(), 'shot loaded');
  // An example picture of the first visit.
  steps.push(...command(LOAD), ...typed('SEAHORSE'), pastMessage(), 'shot example');

  const folder = firstVisitFolder(nativeBin, sourceDir);
  const shots = runNative(steps, nativeBin, folder);
  await withPage(async page => {
    const start = await open(page);
    const ready = await waitForPicture(page, shots.main, 10000);
    figures.push(`page ready (main screen shown): ${Date.now() - start} ms after navigation`);
    check(ready.count === 0, `main screen: ${ready.count} pixels differ`);
    await runPage(page, steps.slice(2), shots, failures, 'same pictures');
    // What the page's folder holds is what the native folder holds, byte for byte.
    const pageFiles = await page.evaluate(() => {
      const FS = Module.FS;
      return Object.fromEntries(FS.readdir('/work').filter(n => /\.(FRC|PCX|DAT)$/.test(n))
        .map(n => [n, Array.from(FS.readFile('/work/' + n))]));
    });
    for (const name of ['WEBPIC.FRC', 'WEBPIC.PCX', 'WEBPIC.DAT']) {
      const native = readFileSync(join(folder, name));
      const got = pageFiles[name] ? Buffer.from(pageFiles[name]) : null;
      check(got && native.equals(got), `${name}: the page's file is not the native shell's`);
    }
  });
}

// ---- A file of the user's own comes in, one of the folder's goes out ----
async function uploadAndDownload() {
  // Every colour of the 16 a different one: the picture shows whether it applied.
  const palette = Array.from({ length: 16 }, (_, i) => String((i * 7 + 5) % 64)).join('\r\n') + '\r\n';
  const steps = [...pick(TYPE, ENGINES['M-CYCLIC']), ...make('made'), ...command(COLOR), ...typed('MINE'), wait(500),
    'shot mine'];
  const folder = firstVisitFolder(nativeBin, sourceDir);
  writeFileSync(join(folder, 'MINE.PAL'), palette);
  const shots = runNative(steps, nativeBin, folder);
  const uploads = tempFolder('qv-upload-');
  writeFileSync(join(uploads, 'mine.pal'), palette);
  writeFileSync(join(uploads, 'too long name.pal'), palette);
  const downloads = tempFolder('qv-download-');
  await withPage(async page => {
    await open(page);
    const input = await page.$('#upload');
    await input.uploadFile(join(uploads, 'too long name.pal'));
    await page.waitForFunction(() => document.getElementById('upload-result').textContent !== '');
    check((await page.$eval('#upload-result', e => e.textContent)).includes('not taken'), 'a name with blanks was taken');
    await input.uploadFile(join(uploads, 'mine.pal'));
    await page.waitForFunction(() => [...document.querySelectorAll('#files .name')].some(a => a.textContent === 'MINE.PAL'));
    await page.focus('#screen');
    // The shell takes clicks once its main screen is drawn and its cursor put at the start.
    await runPage(page, [wait(300), ...steps], shots, failures, 'upload');
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#files a[download="MINE.PAL"]');
    const end = Date.now() + 10000;
    while (Date.now() < end && !readdirSync(downloads).includes('MINE.PAL')) await sleep(50);
    await sleep(200);
    const got = readdirSync(downloads).includes('MINE.PAL') ? readFileSync(join(downloads, 'MINE.PAL'), 'latin1') : null;
    check(got === palette, 'the downloaded MINE.PAL is not the uploaded file');
    // Reset: the folder of a first visit again, after the user said yes.
    page.once('dialog', dialog => dialog.accept());
    await Promise.all([page.waitForNavigation(), page.click('#reset')]);
    await waitForReady(page);
    const names = await page.$$eval('#files .name', links => links.map(a => a.textContent).join(' '));
    // The list offers the user's files, not the engines.
    check(names === 'DEFAULT.PAL FIRE.PAL GREY.PAL ICE.PAL JULIA.FRC MINIBROT.FRC SEAHORSE.FRC SPIRAL.FRC',
      `after the reset the list shows ${names}`);
  });
}

// ---- Esc during a long MAKE; the page answers meanwhile ----
// A frame asked for now: how long until it came.
const frameDelay = page => page.evaluate(() => new Promise(resolve => {
  const asked = performance.now();
  requestAnimationFrame(() => resolve(performance.now() - asked));
}));

async function escDuringMake() {
  // A slow picture for the page: the Julia set of 0.25 at detail 768, whose inside
  // creeps towards its fixed point and never repeats within the detail, so that
  // every inside pixel takes all 768 steps (a third of the picture; 33 M steps in
  // all). MAKE then lasts long enough for an Esc to come in while it runs.
  // The main screen first: once it is drawn the shell puts the pointer at its start
  // position, and a click taken before then is read there, on no button (the TYPE
  // click was lost so now and then on two processors).
  const setup = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['J-BANDED']), ...detail768(),
    ...keyboardView(['-1.6', '1.6', '-1.2', '1.2', '0.25', '0']), wait(300), 'shot ready'];
  const folder = firstVisitFolder(nativeBin, sourceDir);
  const shots = runNative([...setup, ...make('full')], nativeBin, folder);
  await withPage(async page => {
    // Two threads (one Web Worker): on all of a large machine's, the picture is done
    // before an Esc comes in.
    await page.evaluateOnNewDocument(() => { window.qvWorkersAsked = 1; });
    await open(page);
    await runPage(page, setup, shots, failures, 'esc');
    // The whole picture first, asking for frames while it grows.
    let before = await page.evaluate(() => QV.programsRun);
    await runPage(page, [button(MAKE)], shots, failures, 'esc');
    await page.waitForFunction(n => QV.programRunning || QV.programsRun > n, { polling: 1 }, before);
    let slowest = 0, frames = 0;
    while (await page.evaluate(() => QV.programRunning)) {
      slowest = Math.max(slowest, await frameDelay(page));
      ++frames;
    }
    await runPage(page, [wait(300), 'shot full'], shots, failures, 'esc');
    const ran = await page.evaluate(() => QV.lastProgram);
    figures.push(`MAKE of the Julia set of 0.25 (J, detail 768) in the page: ${ran.ms.toFixed(1)} ms; ` +
      `${frames} frames asked for meanwhile came within ${slowest.toFixed(1)} ms each`);
    check(frames > 0 && slowest < 1000, `the page did not answer during MAKE (${frames} frames, ${slowest.toFixed(0)} ms)`);

    // TYPE clears the picture area; the same MAKE again, and Esc as soon as it runs.
    await runPage(page, pick(TYPE, ENGINES['J-BANDED']), shots, failures, 'esc');
    before = await page.evaluate(() => QV.programsRun);
    await runPage(page, [button(MAKE)], shots, failures, 'esc');
    await page.waitForFunction(n => QV.programRunning || QV.programsRun > n, { polling: 1 }, before);
    await page.keyboard.press('Escape');
    await page.waitForFunction(n => QV.programsRun > n, { timeout: 30000 }, before);
    const stopped = await page.evaluate(() => QV.lastProgram);
    figures.push(`Esc ended the same MAKE after ${stopped.ms.toFixed(1)} ms`);
    check(stopped.code === 0, `the stopped engine's exit code is ${stopped.code}`);
    // Columns from the left are the whole picture's, the rest still the cleared
    // area's: the engine stopped between two columns, and before the last.
    await sleep(300);
    const rgb = await canvasRgb(page);
    const full = shots.full;
    const columnIs = (x, test) => Array.from({ length: 291 }, (_, r) => ((35 + r) * 640 + x) * 3)
      .every(i => test(i));
    let drawn = 0;
    while (drawn < 391 && columnIs(240 + drawn, i => rgb.subarray(i, i + 3).equals(full.subarray(i, i + 3)))) ++drawn;
    let cleared = true;
    for (let x = 240 + drawn; x <= 630; ++x) cleared &&= columnIs(x, i => rgb[i] + rgb[i + 1] + rgb[i + 2] === 0);
    figures.push(`Esc left ${drawn} of 391 columns drawn`);
    check(cleared, 'Esc: a column after the last drawn one is not the cleared area');
    check(compare(rgb, full).count > 0, 'Esc: the whole picture was drawn');
    // EXIT ends the shell with exit code 0, and the page says so.
    await runPage(page, [button(1)], shots, failures, 'esc');
    await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 10000 });
    const code = await page.evaluate(() => document.body.dataset.exitCode);
    check(code === '0', `EXIT ended the shell with exit code ${code}`);
    // The text screen is shown as text: no terminal codes.
    const textScreen = await page.$eval('#text', e => ({ hidden: e.hidden, text: e.textContent }));
    check(!textScreen.hidden && !textScreen.text.includes('\x1b'), `after EXIT the text screen shows ${JSON.stringify(textScreen)}`);
  });
}

// ---- ./web.sh's server: the headers a static host should send, and a port that
// is taken said so ----
async function webServer() {
  const { spawn, spawnSync } = await import('node:child_process');
  const { createServer } = await import('node:net');
  const taken = createServer();
  await new Promise(resolve => taken.listen(0, '127.0.0.1', resolve));
  const busy = taken.address().port;
  const script = join(sourceDir, 'web', 'serve.py');
  const refused = spawnSync('python3', [script, site, String(busy)], { encoding: 'utf8', timeout: 10000 });
  check(refused.status === 1 && refused.stderr.includes(`port ${busy} is taken`),
    `web.sh: a taken port gave ${refused.status}: ${refused.stderr}`);
  const bad = spawnSync('python3', [script, site, 'http'], { encoding: 'utf8', timeout: 10000 });
  check(bad.status === 1 && bad.stderr.includes('is not a port'), `web.sh: the port "http" gave ${bad.status}: ${bad.stderr}`);
  // The taken port is freed and served: every file with the headers.
  taken.close();
  await new Promise(resolve => taken.once('close', resolve));
  const server = spawn('python3', [script, site, String(busy)], { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    await new Promise((resolve, reject) => {
      server.stdout.on('data', d => String(d).includes('http://') && resolve());
      server.once('exit', code => reject(new Error(`serve.py ended with ${code}`)));
    });
    for (const file of ['', 'index.html', 'sw.js', 'quorvelixan.wasm?v=1', 'page.js?v=1']) {
      const r = await fetch(`http://127.0.0.1:${busy}/${file}`);
      const h = name => r.headers.get(name);
      check(r.status === 200 && h('cache-control') === 'no-cache' && h('cross-origin-opener-policy') === 'same-origin' &&
        h('cross-origin-embedder-policy') === 'require-corp' && h('cross-origin-resource-policy') === 'same-origin',
        `web.sh: /${file} came with ${r.status} ${JSON.stringify(Object.fromEntries(r.headers))}`);
      if (file.includes('.wasm')) check(h('content-type') === 'application/wasm', `web.sh: the .wasm is ${h('content-type')}`);
    }
  } finally {
    server.kill();
  }
}

// ---- Threads where the page is cross-origin isolated, one thread elsewhere ----
// The same picture either way; only an isolated page has Web Workers to draw it on.
async function threadsWhereIsolated() {
  const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['M-CYCLIC']), ...make('made')];
  const shots = runNative(steps, nativeBin, firstVisitFolder(nativeBin, sourceDir));
  for (const isolated of [true, false]) {
    const served = isolated ? { url } : await serve(site, { isolated });
    const label = isolated ? 'isolated' : 'not isolated';
    try {
      await withPage(async page => {
        await page.goto(served.url);
        await waitForReady(page);
        await runPage(page, steps, shots, failures, label);
        const [shared, cores] = await page.evaluate(() => [self.crossOriginIsolated, navigator.hardwareConcurrency]);
        const workers = page.workers().length;
        check(shared === isolated, `${label}: crossOriginIsolated is ${shared}`);
        if (isolated) check(cores < 2 || workers > 0, `${label}: no Web Worker on ${cores} cores`);
        else check(workers === 0, `${label}: ${workers} Web Workers`);
        figures.push(`${label}: ${workers} Web Workers on ${cores} cores`);
      }, served.url.replace(/\/$/, ''));
    } finally {
      if (!isolated) served.server.close();
    }
  }
}

// ---- The idle page: its clock goes on, and a click is answered ----
// Idle, the page waits for its next event or the clock's next second.
async function idlePage() {
  const steps = ['wait 300', 'shot main', wait(3000), ...command(TYPE), 'shot picker'];
  const shots = runNative(steps, nativeBin, firstVisitFolder(nativeBin, sourceDir));
  await withPage(async page => {
    await open(page);
    await runPage(page, steps.slice(0, 2), shots, failures, 'idle');
    // The time box (540..635, 5..21) as it is drawn, every 100 ms for 3.2 s: at
    // least three second boundaries fall within it.
    const seen = new Set();
    for (let i = 0; i < 32; ++i) {
      seen.add(await page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d')
        .getImageData(540, 5, 96, 17).data).join()));
      await sleep(100);
    }
    check(seen.size >= 3, `the idle page's clock showed ${seen.size} times in 3.2 s`);
    await runPage(page, steps.slice(3), shots, failures, 'idle');
  });
}

const visitors = visitorCases({ url, site, nativeBin, sourceDir, check, figures, failures, withPage });
for (const [name, test] of [['same pictures', samePictures], ['upload and download', uploadAndDownload],
  ['Esc during MAKE', escDuringMake], ['the server of web.sh', webServer], ['threads where isolated', threadsWhereIsolated],
  ['idle page', idlePage], ...visitors]) {
  // QV_WEB_ONLY=text runs only the cases whose names hold the text.
  if (process.env.QV_WEB_ONLY && !name.includes(process.env.QV_WEB_ONLY)) continue;
  const before = failures.length;
  const start = Date.now();
  try {
    await test();
  } catch (e) {
    failures.push(`${name}: ${e.stack || e}`);
  }
  console.log(`${failures.length === before ? 'PASS' : 'FAIL'}  ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
}
server.close();

// A visit loads the page and one of the two modules.
const sizes = Object.fromEntries(readdirSync(site).map(f => [f, statSync(join(site, f)).size]));
const shared = Object.entries(sizes).filter(([f]) => !f.startsWith('quorvelixan')).reduce((a, [, n]) => a + n, 0);
for (const module of ['quorvelixan', 'quorvelixan-threads']) {
  const bytes = shared + Object.entries(sizes).filter(([f]) => f.replace(/\.(worker\.)?(js|wasm)$/, '') === module)
    .reduce((a, [, n]) => a + n, 0);
  figures.push(`site with ${module}: ${(bytes / 1024).toFixed(0)} KiB`);
  check(bytes < 1000000, `the site with ${module} weighs ${bytes} bytes, not under 1 MB`);
}
for (const f of figures) console.log('  ' + f);
for (const f of failures) console.error('FAILED: ' + f);
process.exit(failures.length ? 1 : 0);
