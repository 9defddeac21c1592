// The page as its visitors meet it: window shapes, a finger, the keyboard alone,
// several tabs, a store that fails, no network, F12. Each case plays against the
// native headless shell where a picture or a file is compared.
import { cpSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serve, tempFolder } from './browser.mjs';
import {
  DETAIL, MAKE, TYPE, ENGINES, checkShot, command, enter, firstVisitFolder, pick, pivot, runNative, runPage, save,
  saveUpToEnter, sleep, today, typed, wait, waitForReady, zoomIn,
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
        if (touch) {
          // A finger needs about 44 CSS px each way.
          const small = await page.$$eval('aside button, aside a, aside input:not(#key-input)', controls => controls
            .map(c => [c.id || c.textContent, c.getBoundingClientRect()])
            .filter(([, r]) => r.width > 0 && (r.width < 44 || r.height < 44))
            .map(([name, r]) => `${name} ${r.width.toFixed(0)}x${r.height.toFixed(0)}`));
          check(small.length === 0, `${width}x${height}: controls too small for a finger: ${small.join(', ')}`);
        }
      }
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
        const files = await page.$$eval('#files a', links => links.map(a => `a:${a.textContent}`));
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

  // After one visit the page starts and draws with the network gone; a new build
  // replaces the kept one at the next visit.
  async function offline() {
    const steps = ['wait 300', 'shot main', ...pick(TYPE, ENGINES['M-CYCLIC']), ...command(MAKE), wait(300), 'shot made'];
    const shots = runNative(steps, nativeBin, folderFor());
    const copy = tempFolder('qv-site-');
    cpSync(ctx.site, copy, { recursive: true });
    const { server, url: copyUrl } = await serve(copy);
    try {
      await withPage(async page => {
        const kept = async () => {
          await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
          return page.evaluate(() => caches.keys());
        };
        await page.goto(copyUrl);
        await waitForReady(page);
        const first = await kept();
        // The browser would offer to install it as an app.
        const { installabilityErrors } = await (await page.createCDPSession()).send('Page.getInstallabilityErrors');
        check(installabilityErrors.length === 0, `offline: not installable: ${JSON.stringify(installabilityErrors)}`);
        // A new build: another page script and its worker.
        writeFileSync(join(copy, 'page.js'), readFileSync(join(copy, 'page.js'), 'utf8') + '\nwindow.QV_NEW_BUILD = true;\n');
        writeFileSync(join(copy, 'sw.js'), readFileSync(join(copy, 'sw.js'), 'utf8').replace(/const BUILD = '(\w+)'/, "const BUILD = '$1x'"));
        await page.reload();
        await waitForReady(page);
        check(await page.evaluate(() => window.QV_NEW_BUILD === true), 'offline: the next visit did not get the new build');
        const end = Date.now() + 30000;
        let now = await kept();
        while (Date.now() < end && (now.length !== 1 || now[0] === first[0])) {
          await sleep(100);
          now = await kept();
        }
        check(now.length === 1 && now[0] !== first[0], `offline: the kept builds are ${now} after ${first}`);
        await page.setOfflineMode(true);
        await page.reload();
        await waitForReady(page);
        check(await page.evaluate(() => window.QV_NEW_BUILD === true), 'offline: the page started offline is not the new build');
        await runPage(page, steps.slice(1), shots, failures, 'offline');
        await page.setOfflineMode(false);
      }, copyUrl.replace(/\/$/, ''));
    } finally {
      server.close();
    }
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

  return [
    ['layout at every size', layout], ['full screen by touch', fullScreenByTouch], ['touch alone', touchSession], ['keyboard alone', keyboardOnly],
    ['two tabs', () => severalTabs(2, 2)], ['three tabs, 20 SAVEs', () => severalTabs(3, 20)],
    ['a reload after SAVE', reloadAfterSave], ['a failing store', storeFails], ['offline and a new build', offline],
    ['F12', f12],
  ];
}
