// The speed of MAKE in the page against the native plain long double loop, on the
// benchmark's views, in one run of this machine. Not a test: it prints figures.
//   node bench.mjs SITE_DIR NATIVE_BIN_DIR
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { launch, serve } from './browser.mjs';
import { button, command, enter, pastMessage, row, runPage, typed, wait, waitForReady } from './steps.mjs';

const [site, nativeBin] = process.argv.slice(2).map(p => resolve(p));
const ROUNDS = 3;

// The benchmark views of bench/views.h, as the native benchmark prints them: name,
// program, x start, x stop, y start, y stop, detail, x pivot, y pivot.
function benchmarkViews() {
  const r = spawnSync(join(nativeBin, 'engine_bench'), ['--views'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`engine_bench --views failed: ${r.stderr}`);
  return r.stdout.trim().split('\n').map(line => {
    const [name, program, ...numbers] = line.split('\t');
    return [name, program[0], ...numbers.map(Number)];
  });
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

function nativeReference() {
  const r = spawnSync(join(nativeBin, 'engine_bench'), ['--benchmark_filter=/reference', '--benchmark_color=false'],
    { encoding: 'utf8', timeout: 600000 });
  const ms = {};
  const text = r.stdout.replace(/\x1b\[[0-9;]*m/g, '');
  for (const m of text.matchAll(/^(\S+)\/reference\/real_time\s+([\d.]+) ms/gm)) ms[m[1]] = Number(m[2]);
  return ms;
}

const { server, url } = await serve(site);
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({ width: 1200, height: 800 });
await page.goto(url);
await waitForReady(page);
// The shell takes a click only once its main screen is drawn.
await runPage(page, ['wait 500'], {}, [], 'bench');
const inPage = {};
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
      await runPage(page, [wait(2500)], {}, [], 'bench');
    }
  }
  if (wrong.length) {
    console.error(`${name}: no MAKE timed: the view could not be set up`);
    process.exitCode = 1;
    continue;
  }
  const times = [];
  for (let i = 0; i < ROUNDS; ++i) {
    times.push((await makeOnce()).ms);
    await new Promise(r => setTimeout(r, 500));
  }
  inPage[name] = times.sort((a, b) => a - b)[Math.floor(ROUNDS / 2)];
}
await browser.close();
server.close();

const reference = nativeReference();
console.log('view              native reference   page MAKE   reference / page');
for (const [name] of VIEWS) {
  const ref = reference[name], got = inPage[name] ?? NaN;
  console.log(`${name.padEnd(16)} ${(ref ?? NaN).toFixed(1).padStart(12)} ms ${got.toFixed(1).padStart(9)} ms ` +
    `${(ref / got).toFixed(1).padStart(10)}x`);
}
