// One list of steps, played twice: by the native shell on the headless machine
// (as a script) and by a person's mouse and keys in the page. "shot NAME" takes
// the native screenshot, and in the page waits until the canvas shows the same;
// "restart" starts the native shell again in the same folder and reloads the page.
import { spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { join } from 'node:path';
import { canvasRgb, click, move, pagePoint, tempFolder } from './browser.mjs';
import { readPngRgb } from './png.mjs';

// ---- Steps as the native tests write them ----
// Where they click, and the shell's message time, from the table every test
// language reads (tests/screen_points.txt).
const POINTS = (() => {
  const table = { button: {}, point: {}, value: {} };
  const text = readFileSync(new URL('../screen_points.txt', import.meta.url), 'utf8');
  for (const line of text.split('\n')) {
    const [kind, ...f] = line.trim().split(/\s+/);
    if (kind === 'button') table.button[f[0]] = [Number(f[2]), Number(f[3])];
    else if (kind === 'point') table.point[f[0]] = [Number(f[1]), Number(f[2])];
    else if (kind === 'value') table.value[f[0]] = Number(f[1]);
  }
  return table;
})();
const at = ([x, y]) => `click ${x} ${y}`;
export const TYPE = 5, MAKE = 10, SAVE = 3, LOAD = 2, EXPORT = 4, COLOR = 7, CYCLE = 6, SIZE = 8, DETAIL = 9;
export const wait = ms => `wait ${ms}`;
// The shell's message time, and the wait that gets past a box that a command
// has just shown: every wait for a box to go is this one.
export const MESSAGE_MS = POINTS.value.MESSAGE_MS;
export const pastMessage = () => wait(MESSAGE_MS + 500);
export const button = n => at(POINTS.button[n]);
export const command = n => [button(n), wait(200)];
export const row = k => [at([POINTS.point.ROW[0], POINTS.point.ROW[1] + POINTS.value.ROW_STEP * k]), wait(50)];
export const enter = () => [at(POINTS.point.ENTER)];
export const typed = name => [at(POINTS.point.NAME_BOX), wait(20), `type ${name}`, 'key Enter', wait(50), ...enter()];
// SAVE under a name, waited out as far as any box it may show; saveUpToEnter
// leaves the last click, on the picker's ENTER, to the caller.
export const saveUpToEnter = name => [...command(SAVE), ...typed(name).slice(0, -1)];
export const save = name => [...saveUpToEnter(name), ...enter(), pastMessage()];
export const pick = (n, k) => [...command(n), ...row(k), ...enter(), wait(200)];
// Engines in the picker's order.
export const ENGINES = { 'J-BANDED': 0, 'J-CYCLIC': 1, 'M-BANDED': 2, 'M-CYCLIC': 3 };
export const make = shot => [...command(MAKE), wait(300), `shot ${shot}`];
export const pivot = (x, y) => [...command(SIZE), ...row(1), `move ${POINTS.point.ENTER.join(' ')}`, 'press', wait(50),
  `move ${x} ${y}`, wait(50), 'release', wait(50), wait(200)];
export const zoomIn = (x1, y1, x2, y2) => [...command(SIZE), ...row(3), `move ${POINTS.point.ENTER.join(' ')}`, 'press', wait(50),
  `move ${x1} ${y1}`, wait(50), 'release', wait(50), `move ${x2} ${y2}`, wait(50), `click ${x2} ${y2}`, wait(200)];
export const keyboardView = values => [...command(SIZE), ...row(0), ...enter(), wait(50),
  ...values.flatMap(v => v === 'Esc' ? ['key Esc'] : [`type ${v}`, 'key Enter']), wait(200)];
export const detail768 = () => [...command(DETAIL), ...row(9), ...enter(), pastMessage()];


// The time box (top right) shows the clock of each machine: left out of every comparison.
const TIME_BOX = { x1: 540, y1: 5, x2: 635, y2: 21 };

export function today() {
  const d = new Date();
  const pad = n => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// The folder of a first visit: the four engines, the shipped palettes and the
// example pictures that the native build drew (beside its bin folder).
export function firstVisitFolder(nativeBin, sourceDir) {
  const dir = tempFolder('qv-native-');
  for (const f of readdirSync(nativeBin)) if (/^.-......\.EXE$/.test(f)) copyFileSync(join(nativeBin, f), join(dir, f));
  for (const f of readdirSync(join(sourceDir, 'palettes'))) copyFileSync(join(sourceDir, 'palettes', f), join(dir, f));
  const examples = join(nativeBin, '..', 'examples');
  for (const f of readdirSync(examples)) if (/\.FRC$/.test(f)) copyFileSync(join(examples, f), join(dir, f));
  return dir;
}

// The native shot NAME, in the shell's folder (a script writes nowhere else) and
// taken out of it once read.
const shotFile = name => `qv-shot-${name}.png`;

// Runs the steps on the native shell; returns the shots by name (640 x 350 RGB).
export function runNative(steps, nativeBin, folder) {
  const scriptDir = tempFolder('qv-scripts-');
  const segments = [[]];
  for (const line of steps) {
    if (line === 'restart') segments.push([]);
    else if (line.startsWith('shot ')) segments.at(-1).push(`screenshot ${shotFile(line.slice(5))}`);
    else segments.at(-1).push(line);
  }
  segments.forEach((lines, i) => {
    const script = join(scriptDir, `script-${i}.txt`);
    writeFileSync(script, [`clock ${today()} 12:00:00`, ...lines, 'wait 100', ''].join('\n'));
    const r = spawnSync(join(nativeBin, 'shell'), [], {
      cwd: folder, env: { ...process.env, QUORVELIXAN_SCRIPT: script }, encoding: 'utf8', timeout: 120000,
    });
    if (r.status !== 0) throw new Error(`native shell ended with ${r.status}: ${r.error || ''}${r.stdout}${r.stderr}`);
  });
  const shots = {};
  for (const name of new Set(steps.filter(line => line.startsWith('shot ')).map(line => line.slice(5)))) {
    const file = join(folder, shotFile(name));
    const png = readPngRgb(file);
    // The file's bytes too, kept out of the loops over the shots.
    Object.defineProperty(shots, name + '.png', { value: readFileSync(file) });
    rmSync(file);
    if (png.width !== 640 || png.height !== 350) throw new Error(`${name}: a ${png.width} x ${png.height} shot`);
    shots[name] = png.rgb;
  }
  return shots;
}

// Pixels that differ, the time box aside, and the box around them.
export function compare(a, b) {
  let count = 0, x1 = 640, y1 = 350, x2 = -1, y2 = -1;
  for (let y = 0; y < 350; ++y) {
    for (let x = 0; x < 640; ++x) {
      if (x >= TIME_BOX.x1 && x <= TIME_BOX.x2 && y >= TIME_BOX.y1 && y <= TIME_BOX.y2) continue;
      const i = (y * 640 + x) * 3;
      if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
      ++count;
      x1 = Math.min(x1, x), y1 = Math.min(y1, y), x2 = Math.max(x2, x), y2 = Math.max(y2, y);
    }
  }
  return { count, box: count ? [x1, y1, x2, y2] : null };
}

const KEYS = {
  Esc: 'Escape', Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', Space: 'Space',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Home: 'Home', End: 'End',
  PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
};
for (let i = 1; i <= 10; ++i) KEYS['F' + i] = 'F' + i;

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Waits until the canvas shows the picture; the last comparison when it never does.
export async function waitForPicture(page, want, timeout_ms = 30000) {
  const end = Date.now() + timeout_ms;
  for (;;) {
    const got = await canvasRgb(page);
    const diff = compare(got, want);
    if (diff.count === 0 || Date.now() > end) return { ...diff, got };
    await sleep(50);
  }
}

export async function waitForReady(page) {
  await page.waitForFunction(() => window.QV && QV.frames > 0, { timeout: 30000 });
  await page.focus('#screen');
}

// A shot: the canvas must come to show its native twin; when it does not, the
// canvas is written out for looking at.
export async function checkShot(page, shots, name, failures, label) {
  const diff = await waitForPicture(page, shots[name]);
  if (diff.count) {
    failures.push(`${label}: ${name}: ${diff.count} pixels differ from the native screenshot, within ${diff.box}`);
    writePng(join(tempFolder('qv-page-'), name + '.png'), diff.got);
  }
}

// Plays the steps in the page; every shot must match its native twin.
export async function runPage(page, steps, shots, failures, label) {
  for (const line of steps) {
    const [verb, ...rest] = line.split(' ');
    const arg = rest.join(' ');
    const [x, y] = rest.map(Number);
    switch (verb) {
      case 'move': await move(page, x, y); break;
      case 'click': await click(page, x, y); break;
      case 'rclick': {
        const [px, py] = await pagePoint(page, x, y);
        await page.mouse.click(px, py, { button: 'right' });
        break;
      }
      case 'press': await page.mouse.down(); break;
      case 'release': await page.mouse.up(); break;
      case 'key': await page.keyboard.press(KEYS[arg] || arg); break;
      case 'type': await page.keyboard.type(arg); break;
      case 'wait': await sleep(Number(arg)); break;
      case 'restart':
        await page.reload();
        await waitForReady(page);
        break;
      case 'shot': await checkShot(page, shots, arg, failures, label); break;
      default: throw new Error(`unknown step: ${line}`);
    }
  }
}

// A 640 x 350 RGB picture as PNG, for looking at a failure.
const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  let c = 0xffffffff;
  for (const b of Buffer.concat([head.subarray(4), body])) c = CRC[(c ^ b) & 255] ^ (c >>> 8);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE((c ^ 0xffffffff) >>> 0, 0);
  return Buffer.concat([head, body, tail]);
}
export function writePng(path, rgb) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(640, 0);
  ihdr.writeUInt32BE(350, 4);
  ihdr[8] = 8, ihdr[9] = 2;
  const raw = Buffer.alloc(350 * (640 * 3 + 1));
  for (let y = 0; y < 350; ++y) rgb.copy(raw, y * (640 * 3 + 1) + 1, y * 640 * 3, (y + 1) * 640 * 3);
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
  console.error(`  the page's canvas: ${path}`);
}
