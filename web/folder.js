// The working folder of the page: the module's /work, kept in this browser's
// IndexedDB file by file. Each tab of the page writes to the store what it wrote
// or removed itself, nothing else, and hears from the other tabs what they
// changed, so no number of tabs loses or mixes a file.
'use strict';

window.QVFolder = (() => {
  const FOLDER = '/work';
  // The store's layout is that of the page's first form (a database named for the
  // folder, entries keyed by path), so the files of earlier visits are still there.
  const DB_NAME = '/work', DB_VERSION = 21, STORE = 'FILE_DATA';
  // The shell's short-lived files: the parameter file of one engine run, the
  // placeholders of an open submenu, a write's temporary file before it is renamed.
  const TRANSIENT = /^fractal\.dat$|\.qvx$|\.\$\$\$$/i;
  // What the list offers: pictures, exports with their descriptions, palettes.
  const USERS_FILE = /\.(frc|pcx|dat|pal)$/i;
  const INCOMING = '.incoming';  // another tab's file on its way in; no pattern of the shell matches it

  let FS = null, db = null;
  let unkept = false;           // this browser keeps nothing: the folder lasts as long as the page
  let lost = false;             // the store was closed under this tab and cannot be opened again
  let reopening = null;         // while the store is being opened again
  const pending = new Map();    // name -> true (write it) or false (remove it): this tab's, not yet kept
  let inFlight = 0;             // commits at work
  let failure = null;           // the error of the last commit, until one succeeds
  let applying = false;         // another tab's change is coming in: not this tab's to keep
  let chain = Promise.resolve();
  let scheduled = false;
  const watchers = [];          // told (name, what) of every change: the list and the status
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('quorvelixan-folder') : null;

  const pathOf = name => FOLDER + '/' + name;
  function tell(name, what) {
    for (const w of watchers) w(name, what);
  }

  // The folder's entry a path names, or null for anything elsewhere.
  function nameIn(path) {
    if (typeof path !== 'string') return null;
    const parts = [];
    for (const p of (path.startsWith('/') ? path : FS.cwd() + '/' + path).split('/')) {
      if (p === '' || p === '.') continue;
      if (p === '..') parts.pop();
      else parts.push(p);
    }
    return parts.length === 2 && '/' + parts[0] === FOLDER ? parts[1] : null;
  }

  function exists(name) {
    try {
      return FS.isFile(FS.stat(pathOf(name)).mode);
    } catch {
      return false;
    }
  }

  function changed(name, written) {
    if (name === null || applying) return;
    tell(name, written ? 'written' : 'removed');
    if (TRANSIENT.test(name) || name === INCOMING) return;
    pending.set(name, written);
    // At once when the shell gives the browser its turn: the store's transaction
    // then starts before anything can draw the command's end on the screen.
    if (!scheduled) {
      scheduled = true;
      queueMicrotask(() => {
        scheduled = false;
        keep();
      });
    }
  }

  // Every file written (at its closing), renamed or removed is noted by name.
  function watch() {
    const O_ACCMODE = 3, O_CREAT = 64, O_TRUNC = 512;
    const wrap = (fn, around) => {
      const original = FS[fn];
      FS[fn] = function () {
        return around(original.bind(this), arguments);
      };
    };
    wrap('open', (open, args) => {
      const stream = open(...args);
      const flags = typeof args[1] === 'string' ? /[wa+]/.test(args[1]) : (args[1] & (O_ACCMODE | O_CREAT | O_TRUNC));
      if (flags) stream.qvWrites = true;
      return stream;
    });
    wrap('close', (close, [stream]) => {
      const result = close(stream);
      if (stream.qvWrites) changed(nameIn(stream.path), true);
      return result;
    });
    wrap('rename', (rename, [from, to]) => {
      const result = rename(from, to);
      changed(nameIn(from), false);
      changed(nameIn(to), true);
      return result;
    });
    wrap('unlink', (unlink, [path]) => {
      const result = unlink(path);
      changed(nameIn(path), false);
      return result;
    });
    wrap('truncate', (truncate, [path, length]) => {
      const result = truncate(path, length);
      changed(nameIn(typeof path === 'string' ? path : null), true);
      return result;
    });
  }

  // A file still open for writing is kept at its closing, not half written.
  function openForWriting(name) {
    return FS.streams.some(s => s && s.qvWrites && nameIn(s.path) === name);
  }

  function entryOf(name) {
    const path = pathOf(name);
    const stat = FS.stat(path);
    return { timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) };
  }

  // One transaction for what is pending now; another tab hears of it once it is kept.
  function commit() {
    if (unkept || pending.size === 0) return;
    // Closed under this tab: kept once it is open again.
    if (!db) return reopen();
    const batch = [...pending].filter(([name]) => !openForWriting(name));
    if (batch.length === 0) return;
    for (const [name] of batch) pending.delete(name);
    ++inFlight;
    return new Promise(resolve => {
      let tx = null, finished = false;
      const done = error => {
        if (finished) return;
        finished = true;
        --inFlight;
        const closed = error && (error.name === 'InvalidStateError' || conn !== db);
        if (error) {
          // Tried again with the next change, or once the store is open again; a
          // newer change of a name wins.
          for (const [name, written] of batch) if (!pending.has(name)) pending.set(name, written);
          failure = error;
        } else {
          failure = null;
        }
        for (const [name] of batch) tell(name, error ? 'unkept' : 'kept');
        if (closed) dropped(conn);
        resolve();
      };
      const conn = db;
      try {
        tx = conn.transaction([STORE], 'readwrite');
        tx.oncomplete = () => done(null);
        tx.onabort = () => done(tx.error || new Error('the store refused the change'));
        const store = tx.objectStore(STORE);
        for (const [name, written] of batch) {
          if (written && exists(name)) store.put(entryOf(name), pathOf(name));
          else store.delete(pathOf(name));
        }
        if (tx.commit) tx.commit();
        // Told now, not at the end: this tab may close before then, while the
        // change is still kept. A tab told reads the store in a transaction made
        // after this one, which sees it once it is kept.
        if (channel) channel.postMessage({ changes: batch });
      } catch (e) {
        done(e);
        try {
          if (tx) tx.abort();
        } catch {}
      }
    });
  }

  // Keeps what is pending; resolves when it is kept or has failed.
  function keep() {
    chain = chain.then(commit);
    return chain;
  }

  // ---- Another tab's changes come in ----

  function putIncoming(name, entry) {
    applying = true;
    try {
      const incoming = pathOf(INCOMING);
      FS.writeFile(incoming, entry.contents);
      FS.chmod(incoming, entry.mode);
      FS.utime(incoming, entry.timestamp.getTime(), entry.timestamp.getTime());
      // Renamed in whole, so that a reader of the old file keeps reading it.
      FS.rename(incoming, pathOf(name));
    } finally {
      applying = false;
    }
    tell(name, 'written');
  }

  function removeIncoming(name) {
    if (!exists(name)) return;
    applying = true;
    try {
      FS.unlink(pathOf(name));
    } finally {
      applying = false;
    }
    tell(name, 'removed');
  }

  // Reads entries of the store: [[name, entry or undefined]...] for the names, or
  // every entry of the folder when names is null.
  function read(names) {
    return new Promise((resolve, reject) => {
      const tx = db.transaction([STORE], 'readonly');
      const store = tx.objectStore(STORE);
      const got = [];
      if (names) {
        for (const name of names) store.get(pathOf(name)).onsuccess = e => got.push([name, e.target.result]);
      } else {
        store.getAllKeys().onsuccess = keys => {
          store.getAll().onsuccess = values => {
            keys.target.result.forEach((key, i) => {
              const name = typeof key === 'string' ? nameIn(key) : null;
              if (name !== null) got.push([name, values.target.result[i]]);
            });
          };
        };
      }
      tx.oncomplete = () => resolve(got);
      tx.onabort = () => reject(tx.error);
    });
  }

  function applyEntries(entries) {
    for (const [name, entry] of entries) {
      if (pending.has(name) || TRANSIENT.test(name)) continue;  // this tab's own change is newer
      if (entry && entry.contents) putIncoming(name, entry);
      else removeIncoming(name);
    }
  }

  if (channel) {
    channel.onmessage = async e => {
      if (!db) return;
      try {
        if (e.data.reset) {
          // Another tab emptied the folder: what the store holds now is the folder.
          const entries = await read(null);
          const held = new Set(entries.map(([name]) => name));
          for (const name of FS.readdir(FOLDER)) if (!held.has(name) && exists(name)) entries.push([name, undefined]);
          applyEntries(entries);
        } else {
          applyEntries(await read(e.data.changes.map(([name]) => name)));
        }
      } catch (err) {
        console.error('Another tab\'s change could not be read:', err);
      }
    };
  }

  // Come to the front: what the store holds that this tab lacks or has older
  // comes in, should a tab's word of it have been lost. (Nothing is removed for
  // what the store lacks: that may be a file it could not keep.)
  async function lookAgain() {
    if (!db || unkept) return;
    try {
      const entries = await read(null);
      applyEntries(entries.filter(([name, entry]) => {
        if (openForWriting(name)) return false;
        if (!entry || !entry.contents || !exists(name)) return !!(entry && entry.contents);
        const stat = FS.stat(pathOf(name));
        return stat.size !== entry.contents.length || stat.mtime.getTime() !== entry.timestamp.getTime();
      }));
    } catch (err) {
      console.error('The store could not be read again:', err);
    }
  }
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') lookAgain();
    });
  }
  if (typeof window !== 'undefined') window.addEventListener('focus', lookAgain);

  // ---- The store closed under the tab (its data cleared, a newer page's version) ----

  function connect(conn) {
    // A newer page asks for the store: it gets it, and this tab opens it again after.
    conn.onversionchange = () => {
      conn.close();
      dropped(conn);
    };
    conn.onclose = () => dropped(conn);
  }

  function dropped(conn) {
    if (db !== conn || !conn) return;
    db = null;
    reopen();
  }

  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

  // Opens the store again and keeps what is pending; after a few failures this
  // tab keeps nothing more, and says so.
  function reopen() {
    if (reopening || lost || unkept) return reopening;
    reopening = (async () => {
      let why = null;
      for (let attempt = 0; attempt < 4; ++attempt) {
        try {
          const conn = await open(true);
          connect(conn);
          db = conn;
          reopening = null;
          failure = null;
          keep();
          return;
        } catch (e) {
          why = e;
          await sleep(250 << attempt);
        }
      }
      reopening = null;
      lost = true;
      unkept = true;
      failure = why || new Error('the store cannot be opened again');
      console.error('The folder can no longer be kept in this tab:', failure);
      for (const name of pending.keys()) tell(name, 'unkept');
      tell('', 'unkept');  // the status, should nothing be pending
    })();
    return reopening;
  }

  // ---- Start ----

  // Opening again (`again`) takes the store at whatever version a newer page gave
  // it, as long as it still holds the files, and waits while another tab holds it.
  function open(again = false, version = DB_VERSION) {
    return new Promise((resolve, reject) => {
      if (typeof indexedDB === 'undefined') return reject(new Error('no IndexedDB in this browser'));
      const req = version ? indexedDB.open(DB_NAME, version) : indexedDB.open(DB_NAME);
      req.onupgradeneeded = () => {
        const store = req.result.objectStoreNames.contains(STORE)
          ? req.transaction.objectStore(STORE) : req.result.createObjectStore(STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      req.onsuccess = () => {
        if (req.result.objectStoreNames.contains(STORE)) return resolve(req.result);
        req.result.close();
        reject(new Error('the store no longer holds the folder'));
      };
      req.onerror = e => {
        if (again && version && req.error && req.error.name === 'VersionError') {
          e.preventDefault();
          open(true, 0).then(resolve, reject);
        } else {
          reject(req.error);
        }
      };
      if (!again) req.onblocked = () => reject(new Error('the store is held by an older page'));
    });
  }

  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Mounts the folder and reads it back from the store. The shipped files (seedDir:
  // engines, palettes, example pictures, the pictures packed with gzip) are added
  // where no file of their name is there, as the desktop's launcher adds them.
  async function start(moduleFS, seedDir) {
    FS = moduleFS;
    FS.mkdir(FOLDER);
    let entries = [];
    try {
      db = await open();
      connect(db);
      entries = await read(null);
    } catch (e) {
      unkept = true;
      db = null;
      console.error('The folder cannot be kept in this browser:', e);
    }
    applying = true;
    try {
      for (const [name, entry] of entries) {
        if (!entry || !entry.contents || TRANSIENT.test(name)) continue;
        FS.writeFile(pathOf(name), entry.contents);
        FS.chmod(pathOf(name), entry.mode);
        FS.utime(pathOf(name), entry.timestamp.getTime(), entry.timestamp.getTime());
      }
    } finally {
      applying = false;
    }
    watch();
    const held = new Set(FS.readdir(FOLDER).map(n => n.toUpperCase()));
    for (const seed of FS.readdir(seedDir)) {
      const name = seed.replace(/\.gz$/, '');
      if (seed === '.' || seed === '..' || held.has(name.toUpperCase())) continue;
      let data = FS.readFile(seedDir + '/' + seed);
      if (seed !== name) {
        try {
          data = await gunzip(data);
        } catch (e) {
          console.warn(name + ' could not be unpacked:', e);
          continue;
        }
      }
      FS.writeFile(pathOf(name), data);
    }
    FS.chdir(FOLDER);
  }

  // Empties the folder, in this tab and in the store, for every tab.
  async function reset() {
    for (const name of FS.readdir(FOLDER)) if (exists(name)) FS.unlink(pathOf(name));
    pending.clear();
    if (unkept || !db) return;
    await chain;
    await new Promise((resolve, reject) => {
      const tx = db.transaction([STORE], 'readwrite');
      tx.objectStore(STORE).clear();
      tx.oncomplete = resolve;
      tx.onabort = () => reject(tx.error);
    });
    if (channel) channel.postMessage({ reset: true });
  }

  // The folder's files, sorted, with their sizes.
  function files() {
    return FS.readdir(FOLDER).filter(exists).sort().map(name => ({ name, size: FS.stat(pathOf(name)).size }));
  }

  return {
    FOLDER, USERS_FILE,
    TRANSIENT,
    start, keep, reset, files, exists,
    watch: fn => watchers.push(fn),
    // Whether a change of this tab is still on its way to the store: the screen
    // waits for it, so that what it shows after a command is kept.
    holding: () => !unkept && !failure && (inFlight > 0 || [...pending.keys()].some(n => !openForWriting(n))),
    get unkept() { return unkept; },
    // The store was closed under this tab and could not be opened again.
    get lost() { return lost; },
    get failure() { return failure; },
    size: name => (exists(name) ? FS.stat(pathOf(name)).size : -1),
    read: name => FS.readFile(pathOf(name)),
  };
})();
