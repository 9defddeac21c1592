// The speed of MAKE in the page against the native MAKE on one processor and on
// all, on the benchmark's views, in one run of this machine: the page's one-thread
// module (a page that is not cross-origin isolated), and its module with threads on
// 1, 2, 4, 8 and all the threads it takes; and what the idle page costs. Not a
// test: it prints figures.
//   node bench.mjs SITE_DIR NATIVE_BIN_DIR [VIEW ...]    (--idle: the idle page's cost alone)
// NATIVE_BIN_DIR: a Release build's bin/ (engine_bench, engine_bench_make).
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { launch, serve } from './browser.mjs';
import { button, command, enter, pastMessage, row, runPage, typed, wait, waitForReady } from './steps.mjs';

const [site, nativeBin] = process.argv.slice(2, 4).map(p => resolve(p));
const chosen = process.argv.slice(4).filter(a => a !== '--idle');
const idleOnly = process.argv.includes('--idle');
const ROUNDS = 3;

// The benchmark views of bench/views.h, as the native benchmark prints them: name,
// program, x start, x stop, y start, y stop, detail, x pivot, y pivot.
function benchmarkViews() {
  const r = spawnSync(join(nativeBin, 'engine_bench'), ['--views'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`engine_bench --views failed: ${r.stderr}`);
  return r.stdout.trim().split('\n').map(line => {
    const [name, program, ...numbers] = line.split('\t');
    return [name, program[0], ...numbers.map(Number)];
  }).filter(([name]) => chosen.length === 0 || chosen.includes(name));
}
const VIEWS = benchmarkViews();

// KEYBOARD takes a sign and ten characters: the value in as many digits as fit.
function number(v) {
  for (let digits = 9; digits > 1; --digits) {
    const text = String(Number(v.toPrecision(digits))).toUpperCase();
    if (text.replace(/^-/, '').length <= 10) return text;
  }
  return String(v);
}

// The native MAKE through the shell's own RunProgram, all processors and pinned to
// one: engine_bench_make's "MAKE ms" and "1cpu ms" columns.
function nativeMake() {
  const r = spawnSync(join(nativeBin, 'engine_bench_make'), VIEWS.map(([name]) => name),
    { encoding: 'utf8', timeout: 900000 });
  if (r.status !== 0) throw new Error(`engine_bench_make failed: ${r.stderr}`);
  const ms = {};
  for (const line of r.stdout.split('\n')) {
    const f = line.trim().split(/\s+/);
    if (VIEWS.some(([name]) => name === f[0])) ms[f[0]] = { all: Number(f[3]), one: Number(f[5]) };
  }
  return { ms, head: r.stdout.split('\n')[0] };
}

// Whether the picks took: the engine of the view ran, with its detail and view in
// the parameter file (a click lost to a busy shell leaves Type NONE, or an old value).
function tookPicks(ran, set, x0, x1, y0, y1, detail, px, py) {
  const [xs, xe, ys, ye, d, xp, yp] = ran.parameters;
  const near = (text, v) => Math.abs(Number(text) - Number(number(v))) <= 1e-9 * Math.max(1, Math.abs(v));
  const wrong = [];
  if (ran.name !== `${set}-BANDED.EXE`) return [`the engine ${ran.name} ran`];
  if (Number(d) !== detail) wrong.push(`detail ${d}`);
  for (const [text, v] of [[xs, x0], [xe, x1], [ys, y0], [ye, y1], ...(set === 'J' ? [[xp, px], [yp, py]] : [])]) {
    if (!near(text, v)) wrong.push(`${text} for ${v}`);
  }
  return wrong;
}

// The page's MAKE of every view, median of ROUNDS; `workers` as many as the module
// with threads takes (the pool of web/threads.js), or the browser's count.
async function pageMake({ isolated, workers }) {
  const { server, url } = await serve(site, { isolated });
  const browser = await launch();
  const page = await browser.newPage();
  if (workers !== undefined) await page.evaluateOnNewDocument(n => { window.qvWorkersAsked = n; }, workers);
  await page.setViewport({ width: 1200, height: 800 });
  await page.goto(url);
  await waitForReady(page);
  // The main screen's first moments (its start-up note) take no clicks.
  await runPage(page, [wait(1000)], {}, [], 'bench');
  // One MAKE, untimed or timed: what the engine ran and read.
  async function makeOnce() {
    const before = await page.evaluate(() => QV.programsRun);
    await runPage(page, [button(10)], {}, [], 'bench');
    // No engine at all within seconds: MAKE said "First select a type." (or the click was lost).
    const started = await page.waitForFunction(n => QV.programRunning || QV.programsRun > n, { timeout: 5000 }, before)
      .then(() => true, () => false);
    if (!started) return { name: 'none', parameters: [] };
    await page.waitForFunction(n => QV.programsRun > n, { timeout: 120000 }, before);
    return page.evaluate(() => ({
      ...QV.lastProgram,
      parameters: new TextDecoder().decode(Module.FS.readFile('/work/Fractal.dat')).split('\r\n'),
    }));
  }
  const ms = {};
  for (const [name, set, x0, x1, y0, y1, detail, px = 0, py = 0] of VIEWS) {
    const steps = [...command(5), ...row(set === 'J' ? 0 : 2), ...enter(), wait(200), ...command(9)];
    if (detail === 768) steps.push(...row(9), ...enter(), pastMessage());
    else steps.push(...typed(detail), pastMessage());
    steps.push(...command(8), ...row(0), ...enter(), wait(50));
    for (const v of [x0, x1, y0, y1, px, py]) steps.push(`type ${number(v)}`, 'key Enter');
    steps.push(wait(300));
    let wrong = ['not tried'];
    for (let attempt = 1; attempt <= 3 && wrong.length; ++attempt) {
      await runPage(page, steps, {}, [], 'bench');
      wrong = tookPicks(await makeOnce(), set, x0, x1, y0, y1, detail, px, py);
      if (wrong.length) {
        console.error(`${name}: the picks did not all take (${wrong.join(', ')}); attempt ${attempt} of 3`);
        // MAKE's message ("First select a type.") goes first.
        await runPage(page, [pastMessage()], {}, [], 'bench');
      }
    }
    if (wrong.length) {
      console.error(`${name}: no MAKE timed: the view could not be set up`);
      process.exitCode = 1;
      ms[name] = NaN;
      continue;
    }
    const times = [];
    for (let i = 0; i < ROUNDS; ++i) {
      times.push((await makeOnce()).ms);
      await new Promise(r => setTimeout(r, 500));
    }
    ms[name] = times.sort((a, b) => a - b)[Math.floor(ROUNDS / 2)];
  }
  const workerCount = page.workers().length;
  await browser.close();
  server.close();
  return { ms, workerCount };
}

const configs = [
  { label: 'one-thread', isolated: false },
  ...[0, 1, 3, 7].map(w => ({ label: `${w + 1} thr`, isolated: true, workers: w })),
  { label: 'all thr', isolated: true },
];
const results = [];
for (const c of idleOnly ? [] : configs) {
  const r = await pageMake(c);
  results.push(r);
  console.log(`${c.label}: ${r.workerCount} Web Workers`);
}
// The idle page at the main screen: the processor time of its tasks (its main
// thread) over 10 s, shown and hidden behind another tab.
async function idleCost() {
  const { server, url } = await serve(site);
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto(url);
  await waitForReady(page);
  await new Promise(r => setTimeout(r, 3000));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === 'TaskDuration').value;
  const measure = async () => {
    const before = await busy();
    await new Promise(r => setTimeout(r, 10000));
    return (await busy() - before) / 10;
  };
  const shown = await measure();
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.hidden);
  const behind = await measure();
  await browser.close();
  server.close();
  return { shown, behind, hidden };
}

const idle = await idleCost();
console.log(`idle page: ${(idle.shown * 100).toFixed(2)} % of a CPU shown, ` +
  `${(idle.behind * 100).toFixed(2)} % ${idle.hidden ? 'hidden' : 'behind another tab (not hidden)'}`);
if (idleOnly) process.exit(0);
const native = nativeMake();
console.log(native.head);
console.log(['view'.padEnd(16), 'native 1cpu', 'native all', ...configs.map(c => c.label.padStart(10)),
  'all/1cpu'].join(' '));
for (const [name] of VIEWS) {
  const n = native.ms[name] || { one: NaN, all: NaN };
  const page = results.map(r => r.ms[name].toFixed(2).padStart(10));
  const last = results[results.length - 1].ms[name];
  console.log([name.padEnd(16), n.one.toFixed(2).padStart(11), n.all.toFixed(2).padStart(10), ...page,
    `${(last / n.one).toFixed(2)}x`.padStart(8)].join(' '));
}
