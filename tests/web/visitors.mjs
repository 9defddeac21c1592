// The page as its visitors meet it: window shapes, a finger, the keyboard alone,
// several tabs, a store that fails, no network, F12. Each case plays against the
// native headless shell where a picture or a file is compared.
import { cpSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { canvasRgb, serve, tempFolder } from './browser.mjs';
import { decodePngRgb } from './png.mjs';
import {
  COLOR, DETAIL, EXPORT, LOAD, MAKE, SIZE, TYPE, ENGINES, button, checkShot, command, compare, enter, firstVisitFolder,
  pastMessage, pick, pivot, row, runNative, runPage, save, saveUpToEnter, sleep, today, typed, wait, waitForReady, zoomIn,
} from './steps.mjs';

// ---- Touch: Chrome DevTools Protocol touch events only, no mouse events ----
async function screenToPage(page, x, y) {
  return page.evaluate((sx, sy) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (sx + 0.5) * r.width / 640, r.top + (sy + 0.5) * r.height / 350];
  }, x, y);
}

// Plays steps written for the mouse with a finger: a move with no button down is
// where the next touch lands, a press puts the finger down, a click is a tap;
// typed text comes from the on-screen keyboard's field.
async function runTouch(page, cdp, steps, shots, failures, label) {
  let at = [0, 0], down = false;
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  const finger = async () => {
    const [x, y] = await screenToPage(page, ...at);
    return { x, y, id: 0 };
  };
  for (const line of steps) {
    const [verb, ...rest] = line.split(' ');
    const arg = rest.join(' ');
    const [x, y] = rest.map(Number);
    switch (verb) {
      case 'move':
        at = [x, y];
        if (down) await touch('touchMove', [await finger()]);
        break;
      case 'press':
        down = true;
        await touch('touchStart', [await finger()]);
        break;
      case 'second-finger': {
        // Comes, moves and goes while the first is down: it must change nothing. The
        // points listed are those on the screen, so the last list lifts it.
        const [sx, sy] = await screenToPage(page, x, y);
        const one = await finger();
        await touch('touchStart', [one, { x: sx, y: sy, id: 1 }]);
        await touch('touchMove', [one, { x: sx + 40, y: sy + 30, id: 1 }]);
        await touch('touchMove', [one]);
        break;
      }
      case 'release':
        down = false;
        await touch('touchEnd', []);
        break;
      case 'click':
        at = [x, y];
        await touch('touchStart', [await finger()]);
        await touch('touchEnd', []);
        break;
      case 'type': {
        // The key button brings up the on-screen keyboard; its text arrives as input.
        if (!(await page.evaluate(() => document.activeElement === document.getElementById('key-input')))) {
          const box = await (await page.$('#keyboard')).boundingBox();
          const p = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 0 };
          await touch('touchStart', [p]);
          await touch('touchEnd', []);
          await page.waitForFunction(() => document.activeElement === document.getElementById('key-input'));
        }
        await cdp.send('Input.insertText', { text: arg });
        break;
      }
      case 'key': {
        const key = { Enter: ['Enter', 13], Backspace: ['Backspace', 8], Esc: ['Escape', 27] }[arg];
        for (const type of ['rawKeyDown', 'keyUp']) {
          await cdp.send('Input.dispatchKeyEvent', { type, key: key[0], code: key[0], windowsVirtualKeyCode: key[1] });
        }
        break;
      }
      case 'wait': await sleep(Number(arg)); break;
      case 'shot': await checkShot(page, shots, arg, failures, label); break;
      default: throw new Error(`no touch for the step: ${line}`);
    }
  }
}

// The page's clock held at noon of today, as the native script's clock line holds
// it, so that whole screens (the time box too) can be compared byte for byte.
function noonToday() {
  const RealDate = Date;
  const noon = new RealDate();
  noon.setHours(12, 0, 0, 0);
  const fixed = noon.getTime();
  class NoonDate extends RealDate {
    constructor(...args) {
      if (args.length) super(...args);
      else super(fixed);
    }
    static now() { return fixed; }
  }
  window.Date = NoonDate;
}

async function downloadsTo(page, folder) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
}

async function waitForFile(folder, name, timeout_ms = 10000) {
  const end = Date.now() + timeout_ms;
  while (Date.now() < end && !readdirSync(folder).includes(name)) await sleep(50);
  await sleep(200);
  return readdirSync(folder).includes(name) ? readFileSync(join(folder, name)) : null;
}

const pageFiles = (page, pattern) => page.evaluate(source => {
  const FS = Module.FS, re = new RegExp(source);
  return Object.fromEntries(FS.readdir('/work').filter(n => re.test(n)).map(n => [n, Array.from(FS.readFile('/work/' + n))]));
}, pattern.source);

export function visitorCases(ctx) {
  const { url, nativeBin, sourceDir, check, figures, failures, withPage } = ctx;
  const folderFor = () => firstVisitFolder(nativeBin, sourceDir);

  async function layout() {
    // Desktop monitors, a tablet upright, a phone both ways, a small window. A monitor
    // keeps the panel beside the screen, in view.
    const sizes = [[1920, 1080, 1, false, true], [1440, 900, 2, false, true], [1280, 1024, 1, false, true],
      [1024, 768, 1, false, true], [1024, 1366, 2, true], [844, 390, 3, true], [390, 844, 3, true], [800, 600, 1]];
    await withPage(async page => {
      for (const [width, height, deviceScaleFactor, touch, beside] of sizes) {
        await page.setViewport({ width, height, deviceScaleFactor, isMobile: !!touch, hasTouch: !!touch });
        await page.goto(url);
        await waitForReady(page);
        const m = await page.evaluate(() => {
          const r = document.getElementById('screen').getBoundingClientRect();
          const panel = document.querySelector('aside').getBoundingClientRect();
          const html = document.documentElement;
          // The panel beside the screen, or below it.
          const clear = panel.left >= r.right || panel.top >= r.bottom;
          return { w: r.width, h: r.height, left: r.left, right: r.right, clear, beside: panel.left >= r.right,
            scroll: html.scrollWidth, inner: html.clientWidth };
        });
        const ratio = m.w / m.h;
        const share = Math.max(m.w / width, m.h / height);
        figures.push(`${width}x${height}: the screen ${m.w.toFixed(0)}x${m.h.toFixed(0)}, ratio ${ratio.toFixed(4)}, ` +
          `${(share * 100).toFixed(0)}% of the window`);
        check(Math.abs(ratio / (4 / 3) - 1) < 0.01, `${width}x${height}: the screen's ratio is ${ratio.toFixed(3)}`);
        check(share >= 0.7, `${width}x${height}: the screen takes ${(share * 100).toFixed(0)}% of the window`);
        check(m.scroll <= m.inner, `${width}x${height}: the page scrolls sideways (${m.scroll} > ${m.inner})`);
        // The page's own width: a scroll bar, where the page scrolls, takes its share.
        check(m.left >= 0 && m.right <= m.inner && m.clear,
          `${width}x${height}: the screen (${m.left.toFixed(0)} to ${m.right.toFixed(0)}) leaves the page's ${m.inner} px or lies under the panel`);
        if (beside) check(m.beside, `${width}x${height}: the panel is not beside the screen`);
        // The first visit's hint where the eye is: whole, inside the first viewport.
        const hint = await page.evaluate(() => {
          const e = document.getElementById('hint');
          return { hidden: e.hidden, box: e.getBoundingClientRect().toJSON(), w: innerWidth, h: innerHeight };
        });
        const b = hint.box;
        check(!hint.hidden && b.height > 0 && b.left >= 0 && b.top >= 0 && b.right <= hint.w && b.bottom <= hint.h,
          `${width}x${height}: the first visit's hint is not in view (${JSON.stringify(hint)})`);
        if (touch) {
          // A finger needs about 44 CSS px each way.
          const small = await page.$$eval('aside button, aside a, aside input:not(#key-input)', controls => controls
            .map(c => [c.id || c.textContent, c.getBoundingClientRect()])
            .filter(([, r]) => r.width > 0 && (r.width < 44 || r.height < 44))
            .map(([name, r]) => `${name} ${r.width.toFixed(0)}x${r.height.toFixed(0)}`));
          check(small.length === 0, `${width}x${height}: controls too small for a finger: ${small.join(', ')}`);
        }
      }
      // The hint goes once a command was used, and stays gone at the next visit.
      await runPage(page, [...command(TYPE), 'key Esc', wait(200)], {}, failures, 'hint');
      check(await page.evaluate(() => document.getElementById('hint').hidden), 'the hint is still shown after TYPE');
      await page.goto(url);
      await waitForReady(page);
      check(await page.evaluate(() => document.getElementById('hint').hidden), 'the hint is back at the next visit');
    });
  }

  // Full screen on a phone, both ways: the screen as large as fits at 4:3, and the
  // touch keys (the panel is out of sight) beside or below it, back in the panel after.
  async function fullScreenByTouch() {
    await withPage(async page => {
      for (const [width, height] of [[844, 390], [390, 844]]) {
        await page.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        await page.goto(url);
        await waitForReady(page);
        await page.tap('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
        const m = await page.evaluate(() => {
          const box = id => document.getElementById(id).getBoundingClientRect().toJSON();
          return { full: document.fullscreenElement.id, screen: box('screen'), keyboard: box('keyboard'),
            escape: box('escape'), w: innerWidth, h: innerHeight };
        });
        const label = `full screen at ${width}x${height}`;
        check(m.full === 'stage', `${label}: ${m.full} is in full screen, not the stage`);
        const ratio = m.screen.width / m.screen.height;
        check(Math.abs(ratio / (4 / 3) - 1) < 0.01 && Math.max(m.screen.width / m.w, m.screen.height / m.h) > 0.99,
          `${label}: the screen is ${m.screen.width.toFixed(0)}x${m.screen.height.toFixed(0)}`);
        for (const key of ['keyboard', 'escape']) {
          const r = m[key];
          const inView = r.width >= 44 && r.height >= 44 && r.left >= 0 && r.top >= 0 && r.right <= m.w && r.bottom <= m.h;
          const overScreen = r.left < m.screen.right && r.right > m.screen.left && r.top < m.screen.bottom && r.bottom > m.screen.top;
          check(inView && !overScreen, `${label}: the ${key} button is not in view beside the screen (${JSON.stringify(r)})`);
        }
        await page.evaluate(() => document.exitFullscreen());
        // The page hears of the end in a later task than the one that ends it.
        const back = await page.waitForFunction(
          () => document.fullscreenElement === null && document.getElementById('touch-keys').parentElement.tagName === 'ASIDE',
          { timeout: 5000 }).then(() => true, () => false);
        check(back, `${label}: the touch keys are not back in the panel`);
      }
    });
  }

  // TYPE, PIVOT, ZOOM-IN with a dragged first corner (a second finger meanwhile),
  // a typed DETAIL and MAKE, by finger, against the same steps by mouse.
  async function touchSession() {
    const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['J-BANDED']), ...pivot(330, 120),
      ...zoomIn(300, 100, 560, 260), ...command(DETAIL), ...typed('192'), wait(200), 'shot detail',
      ...command(MAKE), wait(300), 'shot made'];
    const shots = runNative(steps, nativeBin, folderFor());
    await withPage(async page => {
      await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await page.goto(url);
      await waitForReady(page);
      await page.evaluate(() => {
        window.mouseEvents = 0;
        for (const type of ['mousedown', 'mouseup', 'mousemove']) addEventListener(type, () => ++window.mouseEvents, true);
      });
      check(await page.evaluate(() => !document.getElementById('touch-keys').hidden), 'touch: no key button shown');
      const cdp = await page.createCDPSession();
      // A second finger while ZOOM-IN's first corner is dragged.
      const touchSteps = [...steps];
      touchSteps.splice(steps.indexOf('press', steps.indexOf('move 300 100') - 3) + 1, 0, 'second-finger 500 300');
      await runTouch(page, cdp, touchSteps, shots, failures, 'touch');
      const after = await page.evaluate(() => ({ scrollX, scrollY, scale: visualViewport.scale, mouse: window.mouseEvents }));
      check(after.scrollX === 0 && after.scrollY === 0 && after.scale === 1, `touch: the page moved under the finger: ${JSON.stringify(after)}`);
      // Esc from the page's own button reaches the program: it abandons typing in the picker.
      figures.push(`touch session: ${after.mouse} mouse events the browser made of taps on the page's own buttons, none sent`);
    });
  }

  async function keyboardOnly() {
    await withPage(async page => {
      // Tab from the screen goes round every control of the page and back; on a
      // touch screen the key buttons too, never the hidden field behind them (its
      // focus could not be seen).
      for (const touch of [false, true]) {
        await page.setViewport({ width: 1200, height: 800, hasTouch: touch });
        await page.goto(url);
        await waitForReady(page);
        const seen = [];
        for (let i = 0; i < 40; ++i) {
          await page.keyboard.press('Tab');
          const at = await page.evaluate(() => {
            const e = document.activeElement;
            return e === document.body ? 'body' : e.id || `${e.tagName.toLowerCase()}:${e.textContent}`;
          });
          if (at === 'screen') break;
          seen.push(at);
        }
        const files = await page.$$eval('#files .name', names => names.map(n => `${n.tagName.toLowerCase()}:${n.textContent}`));
        for (const want of [...(touch ? ['keyboard', 'escape'] : []), 'fullscreen', 'shot', ...files, 'upload', 'reset']) {
          check(seen.includes(want), `keyboard${touch ? ' on a touch screen' : ''}: Tab never reached ${want} (${seen.join(' ')})`);
        }
        check(!seen.includes('key-input'), `keyboard${touch ? ' on a touch screen' : ''}: Tab gives the focus to the hidden key field`);
      }
      await page.setViewport({ width: 1200, height: 800 });
      await page.goto(url);
      await waitForReady(page);
      // Shift+Tab from the first control is back on the screen.
      await page.focus('#fullscreen');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      check(await page.evaluate(() => document.activeElement.id === 'screen'), 'keyboard: Shift+Tab does not lead back to the screen');
      // A control works from the keyboard: Enter on the screenshot button takes one.
      const folder = tempFolder('qv-keys-');
      await downloadsTo(page, folder);
      await page.focus('#shot');
      await page.keyboard.press('Enter');
      check(await waitForFile(folder, 'SHOT0001.PNG') !== null, 'keyboard: Enter on the screenshot button gave no download');
    });
  }

  // Tabs that SAVE in turn, each after its own TYPE: all files there afterwards,
  // byte for byte as the native shell writes them.
  async function severalTabs(tabs, saves) {
    const names = Array.from({ length: saves }, (_, i) => `T${i % tabs}S${String(i).padStart(2, '0')}`);
    const typeSteps = ['wait 300', ...pick(TYPE, ENGINES['M-BANDED'])];
    const folder = folderFor();
    runNative([...typeSteps, ...names.flatMap(save)], nativeBin, folder);
    await withPage(async (first, browser) => {
      const pages = [first];
      for (let t = 1; t < tabs; ++t) pages.push(await browser.newPage());
      for (const page of pages) {
        await page.bringToFront();
        await page.setViewport({ width: 1200, height: 800 });
        await page.goto(url);
        await waitForReady(page);
        await runPage(page, typeSteps, {}, failures, 'tabs');
      }
      for (const [i, name] of names.entries()) {
        const page = pages[i % tabs];
        await page.bringToFront();
        await page.focus('#screen');
        await runPage(page, save(name), {}, failures, 'tabs');
      }
      // Every tab closed, the page opened again.
      for (const page of pages) await page.close();
      const again = await browser.newPage();
      await again.bringToFront();
      await again.goto(url);
      await waitForReady(again);
      const got = await pageFiles(again, /^T\d+S\d+\.FRC$/);
      for (const name of names) {
        const want = readFileSync(join(folder, name + '.FRC'));
        check(got[name + '.FRC'] && want.equals(Buffer.from(got[name + '.FRC'])), `${tabs} tabs: ${name}.FRC lost or not whole`);
      }
      figures.push(`${tabs} tabs, ${saves} SAVEs: ${names.filter(n => got[n + '.FRC']).length} files kept`);
    });
  }

  // A reload at once after SAVE's ENTER keeps the picture; so does one a little later.
  async function reloadAfterSave() {
    const delays = process.env.QV_DELAYS ? JSON.parse(process.env.QV_DELAYS) : [0, 0, 5, 10, 20];
    const names = delays.map((_, i) => `RELOAD${i}`);
    const typeSteps = ['wait 300', ...pick(TYPE, ENGINES['M-CYCLIC']), ...command(MAKE), wait(300)];
    const folder = folderFor();
    runNative([...typeSteps, ...names.flatMap(save)], nativeBin, folder);
    await withPage(async page => {
      await page.goto(url);
      await waitForReady(page);
      const kept = [];
      for (const [i, name] of names.entries()) {
        await runPage(page, [...typeSteps, ...saveUpToEnter(name)], {}, failures, 'reload');
        await runPage(page, enter(), {}, failures, 'reload');
        if (delays[i]) await sleep(delays[i]);
        await page.reload();
        await waitForReady(page);
        const got = await pageFiles(page, new RegExp(`^${name}\\.FRC$`));
        const want = readFileSync(join(folder, name + '.FRC'));
        const whole = got[name + '.FRC'] && want.equals(Buffer.from(got[name + '.FRC']));
        if (whole) kept.push(delays[i]);
        check(whole, `a reload ${delays[i]} ms after SAVE's ENTER: ${name}.FRC ${got[name + '.FRC'] ? 'not whole' : 'lost'}`);
      }
      figures.push(`reload after SAVE's ENTER: kept after ${kept.join(', ')} ms`);
    });
  }

  // IndexedDB refuses every write for a while (as when the disk is full).
  async function storeFails() {
    const steps = ['wait 300', ...pick(TYPE, ENGINES['M-BANDED'])];
    await withPage(async page => {
      await page.evaluateOnNewDocument(() => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function () {
          if (window.storeFails) throw new DOMException('The store is full.', 'QuotaExceededError');
          return put.apply(this, arguments);
        };
      });
      await page.goto(url);
      await waitForReady(page);
      await runPage(page, steps, {}, failures, 'store');
      await page.evaluate(() => { window.storeFails = true; });
      const uploads = tempFolder('qv-upload-');
      writeFileSync(join(uploads, 'full.pal'), '1\r\n2\r\n');
      await (await page.$('#upload')).uploadFile(join(uploads, 'full.pal'));
      await page.waitForFunction(() => document.getElementById('upload-result').textContent !== '');
      const told = await page.$eval('#upload-result', e => e.textContent);
      check(!told.includes('added') && told.includes('not kept'), `store: a refused upload was told as "${told}"`);
      await page.focus('#screen');
      await runPage(page, save('REFUSED'), {}, failures, 'store');
      const status = await page.$eval('#status', e => e.textContent);
      check(status.includes('did not keep'), `store: a refused SAVE left the status at "${status}"`);
      await page.evaluate(() => { window.storeFails = false; });
      await runPage(page, save('LATER'), {}, failures, 'store');
      check(!(await page.$eval('#status', e => e.textContent)).includes('did not keep'), 'store: the trouble is still told once the store works');
      await page.reload();
      await waitForReady(page);
      const names = Object.keys(await pageFiles(page, /^(FULL\.PAL|REFUSED\.FRC|LATER\.FRC)$/)).sort().join(' ');
      check(names === 'FULL.PAL LATER.FRC REFUSED.FRC', `store: after the store came back the folder holds ${names}`);
    });
  }

  // Builds in turn on one server that sends no Cache-Control (the browser's HTTP
  // cache keeps files of its own accord): each visit runs every file of one build,
  // a returning visitor the newest; offline the kept build, whole; the browser
  // would install it as an app.
  async function buildsInTurn() {
    const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['M-CYCLIC']), ...command(MAKE), wait(300), 'shot made'];
    const shots = runNative(steps, nativeBin, folderFor());
    const copy = tempFolder('qv-site-');
    cpSync(ctx.site, copy, { recursive: true });
    const original = readFileSync(join(copy, 'index.html'), 'utf8').match(/\?v=(\w+)/)[1];
    // A build of its own: a new name in the page and the worker, and each script and
    // the style sheet saying which build it is when it runs.
    let current = original;
    const deploy = name => {
      for (const f of ['index.html', 'sw.js']) writeFileSync(join(copy, f), readFileSync(join(copy, f), 'utf8').replaceAll(current, name));
      // Of the two modules the page runs one (the one with threads where it is isolated).
      for (const f of ['page.js', 'folder.js', 'quorvelixan.js', 'quorvelixan-threads.js']) {
        const code = readFileSync(join(ctx.site, f), 'utf8');
        writeFileSync(join(copy, f), `${code}\n;(self.QV_RAN = self.QV_RAN || []).push('${f} ${name}');\n`);
      }
      writeFileSync(join(copy, 'page.css'), `${readFileSync(join(ctx.site, 'page.css'), 'utf8')}\n:root { --qv-build: '${name}'; }\n`);
      current = name;
    };
    const ran = page => page.evaluate(() => ({
      scripts: self.QV_RAN || [],
      css: getComputedStyle(document.documentElement).getPropertyValue('--qv-build').trim().replace(/['"]/g, ''),
      page: document.querySelector('script[src^="page.js"]').getAttribute('src'),
      wasm: performance.getEntriesByType('resource').map(r => r.name).filter(n => n.includes('.wasm')),
    }));
    const oneBuild = (got, name, label) => {
      const all = [...got.scripts.map(s => s.split(' ')[1]), got.css, got.page.split('?v=')[1],
        ...got.wasm.map(n => n.split('?v=')[1])];
      check(got.scripts.length === 3 && got.wasm.length > 0 && all.every(b => b === name),
        `builds: the ${label} visit ran ${JSON.stringify(got)}, not build ${name} whole`);
    };
    const { server, url: copyUrl, offline } = await serve(copy, { asStaticHost: true });
    try {
      await withPage(async page => {
        const kept = async want => {
          await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
          const end = Date.now() + 30000;
          let now = await page.evaluate(() => caches.keys());
          while (Date.now() < end && now.join() !== 'quorvelixan-' + want) {
            await sleep(100);
            now = await page.evaluate(() => caches.keys());
          }
          check(now.join() === 'quorvelixan-' + want, `builds: the kept builds are ${now}, not ${want}`);
        };
        const visit = async (name, label) => {
          await page.goto(copyUrl);
          await waitForReady(page);
          oneBuild(await ran(page), name, label);
        };
        deploy('firstbuild0000001');
        await visit('firstbuild0000001', 'first');
        await kept('firstbuild0000001');
        const { installabilityErrors } = await (await page.createCDPSession()).send('Page.getInstallabilityErrors');
        check(installabilityErrors.length === 0, `builds: not installable: ${JSON.stringify(installabilityErrors)}`);
        // A returning visitor, again and again, each time after a new build.
        for (const name of ['secondbuild000002', 'thirdbuild0000003']) {
          deploy(name);
          await visit(name, 'returning');
          await kept(name);
        }
        // A reload, as a visitor's second thought: the same build whole.
        await page.reload();
        await waitForReady(page);
        oneBuild(await ran(page), current, 'reloaded');
        // Offline: the kept build whole, and it draws.
        const keptBuild = current;
        deploy('neverseen00000004');
        offline(true);
        await visit(keptBuild, 'offline');
        await runPage(page, steps.slice(1), shots, failures, 'offline');
        offline(false);
        await visit('neverseen00000004', 'online again');
      }, copyUrl.replace(/\/$/, ''));
    } finally {
      server.close();
    }
  }

  // EXIT, then Start again (Enter on it, offline; then a click): the explorer
  // afresh in the same page, with the folder as it was.
  async function startAgain() {
    const saving = [...pick(TYPE, ENGINES['M-CYCLIC']), ...command(MAKE), wait(300), ...save('AGAIN')];
    const load = [...command(LOAD), ...typed('AGAIN'), wait(1000), 'shot loaded'];
    const shots = runNative(['wait 300', 'shot main', ...saving, 'restart', 'wait 300', ...load], nativeBin, folderFor());
    const { server, url: ownUrl, offline } = await serve(ctx.site);
    await withPage(async page => {
      await page.goto(ownUrl);
      await waitForReady(page);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
      await runPage(page, ['shot main', ...saving], shots, failures, 'start again');
      // The module with threads (this page is isolated): its Web Workers end with
      // the explorer, and each start again has only its own.
      const workers = page.workers().length;
      await runPage(page, [button(1)], shots, failures, 'start again');
      await page.waitForFunction(() => document.body.dataset.exitCode === '0', { timeout: 10000 });
      const shown = await page.evaluate(() => ({ again: !document.getElementById('again').hidden, focus: document.activeElement.id }));
      check(shown.again && shown.focus === 'again', `start again: after EXIT ${JSON.stringify(shown)}`);
      const navigations = [];
      page.on('framenavigated', f => navigations.push(f.url()));
      offline(true);
      await page.keyboard.press('Enter');
      await runPage(page, ['shot main', ...load], shots, failures, 'start again offline');
      offline(false);
      await runPage(page, [button(1)], shots, failures, 'start again');
      await page.waitForFunction(() => document.body.dataset.exitCode === '0', { timeout: 10000 });
      await page.click('#again');
      await runPage(page, ['shot main'], shots, failures, 'start again by a click');
      // The browser reports the old workers' end a moment after it (later on a busy machine).
      for (let waited = 0; page.workers().length > workers && waited < 15000; waited += 100) await sleep(100);
      check(page.workers().length <= workers, `start again: ${page.workers().length} Web Workers after two starts again, ${workers} before`);
      check(navigations.length === 0, `start again: the page was loaded again (${navigations})`);
    }, ownUrl.replace(/\/$/, ''));
    server.close();
  }

  // F12 downloads the PNG that the native shell's screenshot of the same screen is.
  async function f12() {
    const steps = ['wait 300', ...pick(TYPE, ENGINES['M-CYCLIC']), ...command(MAKE), wait(300)];
    const shots = runNative([...steps, `clock ${today()} 12:00:00`, 'wait 100', 'shot f12'], nativeBin, folderFor());
    await withPage(async page => {
      await page.evaluateOnNewDocument(noonToday);
      await page.goto(url);
      await waitForReady(page);
      const folder = tempFolder('qv-f12-');
      await downloadsTo(page, folder);
      await runPage(page, [...steps, 'shot f12'], shots, failures, 'F12');
      await page.keyboard.press('F12');
      const got = await waitForFile(folder, 'SHOT0001.PNG');
      const want = shots['f12.png'];
      check(got !== null && want.equals(got), `F12: the page's ${got ? got.length : 'missing'} bytes are not the native ${want.length}`);
    });
  }

  // After SIZE and PIVOT (as after ZOOM-IN or QUERY), ENTER's press puts the cursor
  // on the picture's centre; a release 60 ms later, the pointer not moved, takes the
  // point there: pivot 0, 0 on the panel, by mouse and by finger.
  async function quickEnter() {
    const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['M-BANDED']), ...command(SIZE), ...row(1),
      'move 425 111', 'press', wait(60), 'release', wait(300), 'shot pivot'];
    const shots = runNative(steps, nativeBin, folderFor());
    for (const touch of [false, true]) {
      await withPage(async page => {
        if (touch) await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        await page.goto(url);
        await waitForReady(page);
        if (touch) await runTouch(page, await page.createCDPSession(), steps, shots, failures, 'quick ENTER by touch');
        else await runPage(page, steps, shots, failures, 'quick ENTER by mouse');
      });
    }
  }

  // A finger aims by the loupe on a phone upright: pressed on SAVE, slid over the
  // picture, lifted on TYPE, which then runs. The loupe shows the screen's own
  // pixels (and the cursor) around the finger, enlarged so that a button is a
  // finger's size, where the finger does not cover it; it follows and goes at the lift.
  async function touchLoupe() {
    const stops = [[55, 83], [400, 300], [55, 123]];
    const steps = ['wait 300', 'shot main', `move ${stops[0].join(' ')}`, 'press', wait(100),
      ...stops.slice(1).flatMap(p => [`move ${p.join(' ')}`, wait(100)]), 'release', wait(300), 'shot picked'];
    const shots = runNative(steps, nativeBin, folderFor());
    // What the loupe shows against the screen and cursor canvases, at the middles of
    // its device pixels that lie well inside a screen pixel.
    const seen = page => page.evaluate(() => {
      const c = document.getElementById('loupe');
      if (c.hidden) return { hidden: true };
      const { sx, sy, sw, sh } = Object.fromEntries(Object.entries(c.dataset).map(([k, v]) => [k, Number(v)]));
      const read = id => document.getElementById(id).getContext('2d').getImageData(0, 0, 640, 350).data;
      const screen = read('screen'), cursor = read('cursor');
      const loupe = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let compared = 0, differ = 0;
      for (let dy = 0; dy < c.height; dy += 3) {
        for (let dx = 0; dx < c.width; dx += 3) {
          const fx = sx + (dx + 0.5) * sw / c.width, fy = sy + (dy + 0.5) * sh / c.height;
          const x = Math.floor(fx), y = Math.floor(fy);
          if (fx - x < 0.1 || fx - x > 0.9 || fy - y < 0.1 || fy - y > 0.9) continue;
          const l = (dy * c.width + dx) * 4;
          let want = [0, 0, 0];
          if (x >= 0 && y >= 0 && x < 640 && y < 350) {
            const i = (y * 640 + x) * 4;
            want = cursor[i + 3] ? [cursor[i], cursor[i + 1], cursor[i + 2]] : [screen[i], screen[i + 1], screen[i + 2]];
          }
          ++compared;
          if (want.some((v, k) => v !== loupe[l + k])) ++differ;
        }
      }
      const box = c.getBoundingClientRect();
      const r = document.getElementById('screen').getBoundingClientRect();
      return { hidden: false, compared, differ, box: box.toJSON(), centre: [sx + sw / 2, sy + sh / 2],
        buttonHeight: 14 * box.height / sh, screenButton: 14 * r.height / 350 };
    });
    await withPage(async page => {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await page.goto(url);
      await waitForReady(page);
      await checkShot(page, shots, 'main', failures, 'loupe');
      const cdp = await page.createCDPSession();
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
      const looks = [];
      for (const [i, [x, y]] of stops.entries()) {
        const [px, py] = await screenToPage(page, x, y);
        await touch(i === 0 ? 'touchStart' : 'touchMove', [{ x: px, y: py, id: 0 }]);
        await sleep(100);
        const look = await seen(page);
        looks.push(look);
        const label = `loupe at ${x}, ${y}`;
        if (look.hidden) {
          failures.push(`${label}: no loupe under the finger`);
          continue;
        }
        check(look.compared > 500 && look.differ === 0, `${label}: ${look.differ} of ${look.compared} points are not the screen's`);
        check(Math.abs(look.centre[0] - x - 0.5) < 0.01 && Math.abs(look.centre[1] - y - 0.5) < 0.01,
          `${label}: it shows around ${look.centre}`);
        check(look.buttonHeight >= 40, `${label}: a button is ${look.buttonHeight.toFixed(1)} px tall in it (${look.screenButton.toFixed(1)} on the screen)`);
        // Clear of the finger (48 px about its point), above it unless the top edge is near.
        const b = look.box, clear = b.bottom <= py - 40 || b.top >= py + 40;
        const above = b.bottom <= py - 40;
        check(clear && b.left >= 0 && b.right <= 390 && b.top >= 0 && (above || py - 40 - b.height < 0),
          `${label}: the loupe ${JSON.stringify(b)} is under the finger at ${px.toFixed(0)}, ${py.toFixed(0)}`);
      }
      figures.push(`loupe on a 390x844 phone: a button ${looks[0].screenButton?.toFixed(1)} px tall on the screen, ` +
        `${looks[0].buttonHeight?.toFixed(1)} in the loupe`);
      check(looks.every(l => !l.hidden) && looks[0].box.left !== looks[1].box.left, 'loupe: it did not follow the finger');
      await touch('touchEnd', []);
      await sleep(100);
      check((await seen(page)).hidden, 'loupe: still shown after the lift');
      await checkShot(page, shots, 'picked', failures, 'loupe');
    });
    // A mouse gets no loupe.
    await withPage(async page => {
      await page.goto(url);
      await waitForReady(page);
      await runPage(page, ['move 400 300', 'press'], {}, failures, 'loupe');
      check(await page.evaluate(() => document.getElementById('loupe').hidden), 'loupe: shown for a mouse');
      await runPage(page, ['release'], {}, failures, 'loupe');
    });
  }

  // A picture and its export from the file list as PNG files, each pixel of the
  // picture area an 8 x 11 block of its colour on the screen; the picture's link,
  // opened in a fresh browser, adds the picture under its name and shows the same
  // screen; opened again, under a free name; a damaged link changes nothing.
  async function picturesShared() {
    const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['J-BANDED']), ...pivot(330, 120),
      ...zoomIn(300, 100, 560, 260), ...command(DETAIL), ...typed('192'), wait(200), ...command(MAKE), wait(300),
      ...pick(COLOR, 1), wait(300), ...save('SHARED'), 'shot saved',
      ...command(EXPORT), ...typed('SHARED'), pastMessage(), 'shot exported'];
    const folder = folderFor();
    const shots = runNative(steps, nativeBin, folder);
    const nativeFrc = readFileSync(join(folder, 'SHARED.FRC'));
    const downloads = tempFolder('qv-png-');
    let link = null;
    await withPage(async page => {
      await page.goto(url);
      await waitForReady(page);
      await runPage(page, steps.slice(1), shots, failures, 'share');
      await downloadsTo(page, downloads);
      // The export is as wide as its header says (Xmax + 1).
      const pcxWidth = readFileSync(join(folder, 'SHARED.PCX')).readUInt16LE(8) + 1;
      for (const [file, width] of [['SHARED.FRC', 391], ['SHARED.PCX', pcxWidth]]) {
        const row = await page.waitForFunction(f => [...document.querySelectorAll('#files li')]
          .find(li => li.querySelector('.name').textContent === f), { timeout: 10000 }, file);
        const thumb = await row.evaluate(li => li.querySelector('.thumb').width);
        check(thumb === width, `share: ${file} has no thumbnail of its ${width} columns (${thumb})`);
        await row.evaluate(li => li.querySelector('.name').click());
        await row.evaluate(li => [...li.querySelectorAll('.actions button')].find(b => b.textContent.includes('PNG')).click());
        const name = file === 'SHARED.FRC' ? 'SHARED.PNG' : 'SHARED-PCX.PNG';
        const got = await waitForFile(downloads, name);
        if (!got) {
          failures.push(`share: no ${name} from the list's ${file}`);
          continue;
        }
        const png = decodePngRgb(got);
        check(png.width === width * 8 && png.height === 291 * 11, `share: ${file}'s PNG is ${png.width} x ${png.height}`);
        let differ = 0;
        const screen = shots[file.endsWith('FRC') ? 'saved' : 'exported'];
        for (let y = 0; y < png.height && png.width === width * 8; ++y) {
          for (let x = 0; x < png.width; ++x) {
            const i = (y * png.width + x) * 3, j = ((35 + Math.floor(y / 11)) * 640 + 240 + Math.floor(x / 8)) * 3;
            if (png.rgb[i] !== screen[j] || png.rgb[i + 1] !== screen[j + 1] || png.rgb[i + 2] !== screen[j + 2]) ++differ;
          }
        }
        check(differ === 0, `share: ${differ} pixels of ${file}'s PNG are not the picture's on the screen`);
        rmSync(join(downloads, name));
      }
      const row = await page.evaluateHandle(() => [...document.querySelectorAll('#files li')]
        .find(li => li.querySelector('.name').textContent === 'SHARED.FRC'));
      await row.evaluate(li => [...li.querySelectorAll('.actions button')].find(b => b.textContent.includes('Share')).click());
      link = await page.$eval('#share-link', e => e.value);
      figures.push(`a picture's link: ${link.length} characters`);
      check(link.length > 100 && link.length < 1000 && link.startsWith(url), `share: the link is ${link}`);
    });
    if (!link) return;
    await withPage(async page => {
      const status = () => page.$eval('#status', e => e.textContent);
      const start = Date.now();
      await page.goto(link);
      const added = await page.waitForFunction(() => /added from the link/.test(document.getElementById('status').textContent),
        { timeout: 60000 }).then(() => true, () => false);
      figures.push(`a link opened in a fresh browser: the picture shown and kept ${Date.now() - start} ms after navigation`);
      check(added, `share: the link's picture was not added: "${await status()}"`);
      await checkShot(page, shots, 'saved', failures, 'share: the link');
      const kept = await pageFiles(page, /^SHARED/);
      check(kept['SHARED.FRC'] && nativeFrc.equals(Buffer.from(kept['SHARED.FRC'])), 'share: the link\'s SHARED.FRC is not the sender\'s');
      check(await page.evaluate(() => location.hash === ''), 'share: the link stays in the address');
      // Again: the name is taken, so a free one; the first stays as it was.
      await page.goto(link);
      await page.waitForFunction(() => /SHARED1\.FRC added from the link/.test(document.getElementById('status').textContent),
        { timeout: 60000 }).catch(() => {});
      const again = await pageFiles(page, /^SHARED/);
      check(Object.keys(again).sort().join() === 'SHARED.FRC,SHARED1.FRC', `share: a second opening gave ${Object.keys(again)}`);
      check(again['SHARED.FRC'] && nativeFrc.equals(Buffer.from(again['SHARED.FRC'])), 'share: the second opening changed SHARED.FRC');
      const pixels = f => Buffer.from(f).subarray(f.length - 113781);
      check(again['SHARED1.FRC'] && pixels(again['SHARED1.FRC']).equals(pixels(nativeFrc)), 'share: SHARED1.FRC is not the same picture');
      // Links that are damaged, too long or name no engine: said so, nothing changed.
      const shown = await canvasRgb(page);
      const files = JSON.stringify(await pageFiles(page, /\.\w+$/));
      const bad = [
        [link.replace(/view=([^&]*?)\d/, 'view=$1x'), 'damaged'],
        [link.replace(/detail=\d+/, 'detail=many'), 'damaged'],
        [link.replace(/palette=[^&]*/, 'palette=1,2'), 'damaged'],
        [link + '&more=' + 'x'.repeat(1200), 'too long'],
        [link.replace(/type=[^&]*/, 'type=Q-NOWHERE'), 'no engine'],
        [link.replace(/type=[^&]*/, 'type='), 'no engine'],
      ];
      for (const [badLink, told] of bad) {
        await page.goto(badLink);
        await sleep(300);
        const said = await status();
        check(said.includes(told), `share: a link (${told}) was told as "${said}"`);
      }
      await sleep(1000);
      check(compare(await canvasRgb(page), shown).count === 0, 'share: a bad link changed the screen');
      check(JSON.stringify(await pageFiles(page, /\.\w+$/)) === files, 'share: a bad link changed the folder');
    });
  }

  return [
    ['a quick ENTER', quickEnter],
    ['pictures as PNG and shared by a link', picturesShared],
    ['the loupe under a finger', touchLoupe],
    ['layout at every size', layout], ['full screen by touch', fullScreenByTouch], ['touch alone', touchSession], ['keyboard alone', keyboardOnly],
    ['two tabs', () => severalTabs(2, 2)], ['three tabs, 20 SAVEs', () => severalTabs(3, 20)],
    ['a reload after SAVE', reloadAfterSave], ['a failing store', storeFails], ['builds in turn, and offline', buildsInTurn],
    ['EXIT and Start again', startAgain],
    ['F12', f12],
  ];
}
