// The page around the explorer: the browser's half of the web machine (events,
// canvas, cursor layer, speaker) and the working folder, kept in IndexedDB.
'use strict';

window.QV = (() => {
  const WIDTH = 640, HEIGHT = 350;
  const FOLDER = '/work';
  const screen = document.getElementById('screen');
  const cursorLayer = document.getElementById('cursor');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const screenContext = screen.getContext('2d', { alpha: false });
  const cursorContext = cursorLayer.getContext('2d');
  const frame = screenContext.createImageData(WIDTH, HEIGHT);
  const cursorCell = cursorContext.createImageData(16, 16);
  let cursorAt = null;

  // ---- Events, queued until the machine's next input poll ----
  const events = [];
  const MOVE = 1, BUTTON = 2, KEY = 3;

  function screenPoint(e) {
    const r = screen.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * WIDTH / r.width);
    const y = Math.floor((e.clientY - r.top) * HEIGHT / r.height);
    return [Math.min(Math.max(x, 0), WIDTH - 1), Math.min(Math.max(y, 0), HEIGHT - 1)];
  }
  const BUTTONS = { 0: 0, 2: 1, 1: 2 };
  function pointer(e) {
    const [x, y] = screenPoint(e);
    events.push(MOVE, x, y, 0);
  }
  // A drag that leaves the canvas holds the pointer at its edge, as the screen's
  // edge holds a mouse cursor.
  window.addEventListener('mousemove', e => {
    if (e.target === screen || e.buttons) pointer(e);
  });
  screen.addEventListener('mousedown', e => {
    screen.focus();
    audio.wake();
    pointer(e);
    if (e.button in BUTTONS) events.push(BUTTON, BUTTONS[e.button], 1, 0);
    e.preventDefault();
  });
  // A button let go anywhere ends its press, as the hardware would see it.
  window.addEventListener('mouseup', e => {
    if (e.target === screen) pointer(e);
    if (e.button in BUTTONS) events.push(BUTTON, BUTTONS[e.button], 0, 0);
  });
  screen.addEventListener('contextmenu', e => e.preventDefault());

  // Keys as a PC delivers them: a character, or 0 and the scan code.
  const SCAN = {
    F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const CHARACTER = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  screen.addEventListener('keydown', e => {
    audio.wake();
    if (e.key === 'F11') {
      if (!e.repeat) toggleFullscreen();
      e.preventDefault();
      return;
    }
    // AltGr (reported as Ctrl and Alt on some systems) types characters; Alt and the
    // system key are the browser's.
    const altGraph = e.getModifierState('AltGraph');
    if ((e.altKey || e.metaKey) && !altGraph) return;
    let ch = -1, scan = 0;
    if (e.key in SCAN) {
      ch = 0;
      scan = SCAN[e.key];
    } else if (e.key in CHARACTER) {
      ch = CHARACTER[e.key];
    } else if (e.ctrlKey && !altGraph) {
      if (/^[a-z]$/i.test(e.key)) ch = e.key.toLowerCase().charCodeAt(0) - 96;
    } else if (e.key.length === 1 && e.key.charCodeAt(0) >= 32 && e.key.charCodeAt(0) < 127) {
      ch = e.key.charCodeAt(0);
    }
    if (ch < 0) return;
    events.push(KEY, ch, scan, 0);
    e.preventDefault();
  });

  function toggleFullscreen() {
    const monitor = document.getElementById('monitor');
    if (document.fullscreenElement) document.exitFullscreen();
    else monitor.requestFullscreen().then(() => screen.focus(), () => {});
  }
  document.getElementById('fullscreen').addEventListener('click', () => toggleFullscreen());

  // ---- The speaker: a square wave for as long as the tone lasts ----
  const audio = {
    context: null, oscillator: null,
    wake() {
      if (!this.context && window.AudioContext) this.context = new AudioContext();
      if (this.context && this.context.state === 'suspended') this.context.resume();
    },
    tone(hz) {
      if (this.oscillator) {
        this.oscillator.stop();
        this.oscillator = null;
      }
      if (hz <= 0 || !this.context) return;
      const gain = this.context.createGain();
      gain.gain.value = 0.05;
      gain.connect(this.context.destination);
      this.oscillator = this.context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.frequency.value = Math.min(Math.max(hz, 20), 20000);
      this.oscillator.connect(gain);
      this.oscillator.start();
    },
  };

  // ---- The working folder ----
  let dirty = false, syncing = null, unkept = false;
  const NAME = /^[A-Z0-9_\-!#$%&'()@^{}~]{1,8}\.(PAL|FRC)$/;
  const MAX_UPLOAD = 1 << 20;

  function fs() { return Module.FS; }

  // Every write, creation, renaming and removal marks the folder for keeping.
  function watchWrites() {
    const FS = fs();
    for (const name of ['write', 'rename', 'unlink', 'rmdir', 'mkdir', 'truncate', 'ftruncate', 'symlink']) {
      const original = FS[name];
      FS[name] = function () {
        dirty = true;
        return original.apply(this, arguments);
      };
    }
    const open = FS.open;
    FS.open = function (path, flags) {
      // O_WRONLY, O_RDWR, O_CREAT, O_TRUNC in numbers or the 'w' and 'a' forms
      if (typeof flags === 'string' ? /[wa+]/.test(flags) : (flags & (1 | 2 | 64 | 512))) dirty = true;
      return open.apply(this, arguments);
    };
  }

  function keep() {
    if (syncing) return syncing;
    dirty = false;
    if (unkept) {
      listFiles();
      return Promise.resolve();
    }
    syncing = new Promise(resolve => {
      fs().syncfs(false, err => {
        syncing = null;
        if (err) {
          // No IndexedDB here (a private window, say): the folder lasts as long as the page.
          unkept = true;
          status.textContent = 'This browser does not keep the files: they go when the page does.';
          console.error('The folder could not be kept:', err);
        }
        listFiles();
        resolve();
      });
    });
    return syncing;
  }

  function seed() {
    const FS = fs();
    for (const name of FS.readdir('/seed')) {
      if (name === '.' || name === '..') continue;
      FS.writeFile(FOLDER + '/' + name, FS.readFile('/seed/' + name));
    }
  }

  function entries() {
    const FS = fs();
    return FS.readdir(FOLDER).filter(n => n !== '.' && n !== '..').sort()
      .map(n => ({ name: n, stat: FS.stat(FOLDER + '/' + n) }))
      .filter(e => FS.isFile(e.stat.mode));
  }

  let links = [];
  function listFiles() {
    const list = document.getElementById('files');
    for (const url of links) URL.revokeObjectURL(url);
    links = [];
    list.replaceChildren();
    for (const e of entries()) {
      const item = document.createElement('li');
      let a;
      try {
        const url = URL.createObjectURL(new Blob([fs().readFile(FOLDER + '/' + e.name)],
          { type: 'application/octet-stream' }));
        links.push(url);
        a = document.createElement('a');
        a.href = url;
        a.download = e.name;
      } catch {
        a = document.createElement('span');  // a file that cannot be read: listed, not offered
      }
      a.textContent = e.name;
      const size = document.createElement('span');
      size.textContent = e.stat.size.toLocaleString('en');
      item.append(a, size);
      list.append(item);
    }
  }

  async function upload(file) {
    const result = document.getElementById('upload-result');
    const name = file.name.toUpperCase();
    if (!NAME.test(name)) {
      result.textContent = file.name + ': not taken. A name of up to 8 letters, digits or _-!#$%&\'()@^{}~ and .PAL or .FRC.';
      return;
    }
    if (file.size > MAX_UPLOAD) {
      result.textContent = file.name + ': not taken. Palettes and pictures are far smaller than 1 MB.';
      return;
    }
    const data = new Uint8Array(await file.arrayBuffer());
    const FS = fs();
    // One spelling per name: the new file replaces any other case of it.
    for (const e of entries()) if (e.name.toUpperCase() === name) FS.unlink(FOLDER + '/' + e.name);
    FS.writeFile(FOLDER + '/' + name, data);
    await keep();
    result.textContent = name + ' added.';
  }
  document.getElementById('upload').addEventListener('change', e => {
    const file = e.target.files[0];
    if (file) upload(file).finally(() => { e.target.value = ''; });
  });

  document.getElementById('reset').addEventListener('click', async () => {
    if (!confirm('Remove every file of the folder and start again with the shipped ones?')) return;
    const FS = fs();
    for (const e of entries()) FS.unlink(FOLDER + '/' + e.name);
    seed();
    await keep();
    location.reload();
  });

  // ---- Module start: the folder is read back from IndexedDB before main runs ----
  window.Module = {
    print: line => {
      text.textContent += line + '\n';
      console.log(line);
    },
    printErr: line => console.warn(line),
    preRun: [() => {
      const FS = fs();
      FS.mkdir(FOLDER);
      FS.mount(FS.filesystems.IDBFS, {}, FOLDER);
      Module.addRunDependency('folder');
      FS.syncfs(true, err => {
        if (err) {
          unkept = true;
          console.error('The folder could not be read:', err);
        }
        const firstVisit = entries().length === 0;
        if (firstVisit) seed();
        FS.chdir(FOLDER);
        watchWrites();
        if (firstVisit) keep(); else listFiles();
        Module.removeRunDependency('folder');
      });
    }],
  };

  // A turn that lets the page handle what is pending without the timer's delay.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  function turn() {
    return new Promise(resolve => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  return {
    frames: 0,
    // The programs run by MAKE: for the tests and for anyone curious.
    programRunning: false,
    programsRun: 0,
    lastProgram: null,
    program(name, running, code, ms) {
      this.programRunning = running;
      if (running) return;
      ++this.programsRun;
      this.lastProgram = { name, code, ms };
      console.log(`${name}: exit code ${code}, ${ms.toFixed(1)} ms`);
    },
    takeEvents(heap, index, max) {
      const n = Math.min(max, events.length / 4);
      for (let i = 0; i < n * 4; ++i) heap[index + i] = events[i];
      events.splice(0, n * 4);
      return n;
    },
    blit(rgba) {
      frame.data.set(rgba);
      screenContext.putImageData(frame, 0, 0);
      ++this.frames;
    },
    cursor(x, y, rgba) {
      if (cursorAt) cursorContext.clearRect(cursorAt[0], cursorAt[1], 16, 16);
      cursorAt = null;
      if (!rgba) return;
      cursorCell.data.set(rgba);
      cursorContext.putImageData(cursorCell, x, y);
      cursorAt = [x, y];
    },
    graphics(on) {
      text.hidden = on || text.textContent === '';
      if (on) {
        status.textContent = unkept ? 'This browser does not keep the files: they go when the page does.' : 'Running.';
        screen.focus();
      }
    },
    tone(hz) { audio.tone(hz); },
    async yieldTurn(ms) {
      if (dirty) await keep();
      if (ms < 0) await turn();
      else await new Promise(resolve => setTimeout(resolve, ms));
    },
    ended(code) {
      text.hidden = text.textContent === '';
      cursorContext.clearRect(0, 0, WIDTH, HEIGHT);
      status.textContent = 'The explorer has ended (exit code ' + code + '). Reload the page to start again.';
      document.body.dataset.exitCode = String(code);
      if (dirty) keep();
    },
    keep,
  };
})();
