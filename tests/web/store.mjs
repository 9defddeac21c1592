// The page's store taken away under an open tab, and a tab closed right after
// SAVE: the tab keeps working, or says in red that it cannot; other tabs learn
// of the closed tab's file.
//   node store.mjs SITE_DIR
import { resolve } from 'node:path';
import { launch, serve } from './browser.mjs';
import { SAVE, TYPE, ENGINES, command, enter, pick, runPage, sleep, typed, wait, waitForReady } from './steps.mjs';

if (process.argv.length !== 3) {
  console.error('usage: node store.mjs SITE_DIR');
  process.exit(2);
}
const site = resolve(process.argv[2]);
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};
const { server, url } = await serve(site);
const origin = url.replace(/\/$/, '');
const typeSteps = ['wait 300', ...pick(TYPE, ENGINES['M-BANDED'])];
const save = name => [...command(SAVE), ...typed(name), wait(300)];

async function newTab(browser, before) {
  const page = await browser.newPage();
  page.on('pageerror', e => failures.push(`page error: ${e.message}`));
  await page.setViewport({ width: 1200, height: 800 });
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  await waitForReady(page);
  return page;
}

// The entry the store holds for a file of the folder: its size, or -1.
function stored(page, name) {
  return page.evaluate(name => new Promise(resolve => {
    const req = indexedDB.open('/work');
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        return resolve(-1);
      }
      const get = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/work/' + name);
      get.onsuccess = () => {
        db.close();
        resolve(get.result && get.result.contents ? get.result.contents.length : -1);
      };
      get.onerror = () => resolve(-1);
    };
    req.onerror = () => resolve(-1);
  }), name);
}

async function until(ok, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await ok()) return true;
    await sleep(50);
  }
  return ok();
}

const status = page => page.$eval('#status', e => ({ text: e.textContent, red: e.classList.contains('trouble') }));

async function withBrowser(body) {
  const browser = await launch();
  try {
    await body(browser);
  } finally {
    await browser.close();
  }
}

// The site's data cleared, then a newer page opening the store at a higher
// version: each SAVE after is kept, and the status says nothing went wrong.
async function storeClosedUnderTheTab() {
  await withBrowser(async browser => {
    const page = await newTab(browser);
    await runPage(page, [...typeSteps, ...save('BEFORE')], {}, failures, 'cleared');
    check(await until(async () => (await stored(page, 'BEFORE.FRC')) > 0, 5000), 'cleared: BEFORE.FRC was never kept');
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
    await sleep(300);
    await page.focus('#screen');
    await runPage(page, save('CLEARED'), {}, failures, 'cleared');
    check(await until(async () => (await stored(page, 'CLEARED.FRC')) > 0, 5000),
      'cleared: a SAVE after the data was cleared was not kept');
    let now = await status(page);
    check(!now.text.includes('did not keep'), `cleared: the status says "${now.text}"`);

    // Another tab of a newer build takes the store to a higher version.
    const newer = await browser.newPage();
    await newer.goto(url + 'page.css');  // of the site's origin, without the page's own store
    const upgraded = await newer.evaluate(() => new Promise(resolve => {
      const req = indexedDB.open('/work', 1000);
      req.onupgradeneeded = () => {};
      req.onsuccess = () => {
        req.result.close();
        resolve(true);
      };
      req.onerror = () => resolve(String(req.error));
      req.onblocked = () => {};
    }));
    check(upgraded === true, `newer: the store could not be taken to a higher version (${upgraded})`);
    await newer.close();
    await page.bringToFront();
    await page.focus('#screen');
    await runPage(page, save('NEWER'), {}, failures, 'newer');
    check(await until(async () => (await stored(page, 'NEWER.FRC')) > 0, 5000),
      'newer: a SAVE after a newer page took the store was not kept');
    now = await status(page);
    check(!now.text.includes('did not keep'), `newer: the status says "${now.text}"`);
  });
}

// The store can never be opened again: the status says so, in red.
async function storeGoneForGood() {
  await withBrowser(async browser => {
    const page = await newTab(browser, () => {
      const open = IDBFactory.prototype.open;
      IDBFactory.prototype.open = function () {
        if (window.storeGone) throw new DOMException('The store is gone.', 'UnknownError');
        return open.apply(this, arguments);
      };
    });
    await runPage(page, typeSteps, {}, failures, 'gone');
    await page.evaluate(() => { window.storeGone = true; });
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
    await page.focus('#screen');
    await runPage(page, save('GONE'), {}, failures, 'gone');
    const told = await until(async () => (await status(page)).text.includes('can no longer keep files'), 15000);
    const now = await status(page);
    check(told && now.red, `gone: the status says "${now.text}"${now.red ? '' : ', not in red'}`);
  });
}

// A tab closed at once after SAVE's ENTER: the other tab, left in the
// background, has the file within a few seconds every time.
async function tabClosedAfterSave() {
  const runs = Number(process.env.QV_CLOSE_RUNS || 20);
  let learnt = 0;
  await withBrowser(async browser => {
    const other = await newTab(browser);
    for (let i = 0; i < runs; ++i) {
      const name = `CLOSE${String(i).padStart(2, '0')}`;
      const page = await newTab(browser);
      await runPage(page, [...typeSteps, ...command(SAVE), ...typed(name).slice(0, -1)], {}, failures, 'close');
      await runPage(page, enter(), {}, failures, 'close');
      await page.close({ runBeforeUnload: false });
      const got = await until(() => other.evaluate(n => QVFolder.exists(n), name + '.FRC'), 5000);
      if (got) ++learnt;
      else check(false, `close: the other tab lacked ${name}.FRC 5 s after its tab closed`);
    }
  });
  console.log(`a tab closed right after SAVE: the other tab had the file in ${learnt} of ${runs} runs`);
}

try {
  for (const [what, run] of [['the store closed under the tab', storeClosedUnderTheTab],
    ['the store gone for good', storeGoneForGood], ['a tab closed after SAVE', tabClosedAfterSave]]) {
    const start = Date.now();
    try {
      await run();
    } catch (e) {
      failures.push(`${what}: ${e.stack || e}`);
    }
    console.log(`${what}: ${((Date.now() - start) / 1000).toFixed(1)} s`);
  }
} finally {
  server.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('the store: all passed');
