// The page around the explorer: the browser's half of the web machine (pointer,
// keys, canvas, cursor layer, speaker, screenshots, the text screen) and the
// page's own controls. The working folder is folder.js's.
'use strict';

window.QV = (() => {
  const WIDTH = 640, HEIGHT = 350;
  const folder = window.QVFolder;
  const $ = id => document.getElementById(id);
  const screen = $('screen');
  const cursorLayer = $('cursor');
  const text = $('text');
  const status = $('status');
  const keyInput = $('key-input');
  const screenContext = screen.getContext('2d', { alpha: false });
  const cursorContext = cursorLayer.getContext('2d');
  const frame = screenContext.createImageData(WIDTH, HEIGHT);
  const cursorCell = cursorContext.createImageData(16, 16);
  let cursorAt = null;

  function say(message, trouble = false) {
    status.textContent = message;
    status.classList.toggle('trouble', trouble);
  }

  // ---- Events, queued until the machine's next input poll ----
  const events = [];
  const MOVE = 1, BUTTON = 2, KEY = 3, SHOT = 4;
  // An event wakes a program that waits idle, at once: what it does with the event
  // (a SAVE, say) then happens within the browser's task that brought the event.
  let wake = null;
  function queue(kind, a, b) {
    events.push(kind, a, b, 0);
    if (wake) wake();
  }

  function screenPoint(e) {
    const r = screen.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * WIDTH / r.width);
    const y = Math.floor((e.clientY - r.top) * HEIGHT / r.height);
    return [Math.min(Math.max(x, 0), WIDTH - 1), Math.min(Math.max(y, 0), HEIGHT - 1)];
  }
  function pointerAt(e) {
    const [x, y] = screenPoint(e);
    queue(MOVE, x, y);
  }

  // A mouse, a pen or a finger alike, through pointer events: the buttons held are
  // the driver's (left, right, middle). One pointer at a time drives it: while a
  // finger is on the screen a second finger is not seen, and the page does not
  // scroll or zoom under it. The pointer is captured, so a drag that leaves the
  // screen holds the cursor at its edge and a button let go anywhere ends its press.
  const BUTTON_BITS = [[1, 0], [2, 1], [4, 2]];
  let driving = null, buttonsHeld = 0;
  function buttonsNow(buttons) {
    for (const [bit, button] of BUTTON_BITS) {
      if ((buttons ^ buttonsHeld) & bit) queue(BUTTON, button, buttons & bit ? 1 : 0);
    }
    buttonsHeld = buttons;
  }
  function letGo() {
    buttonsNow(0);
    driving = null;
  }
  screen.addEventListener('pointerdown', e => {
    e.preventDefault();
    if (driving !== null && e.pointerId !== driving) return;
    driving = e.pointerId;
    screen.setPointerCapture(e.pointerId);
    if (e.pointerType === 'touch') touchKeys.show();
    // A tap keeps the on-screen keyboard up while it is in use.
    if (document.activeElement !== keyInput) screen.focus();
    audio.wake();
    pointerAt(e);
    buttonsNow(e.buttons);
  });
  screen.addEventListener('pointermove', e => {
    if (driving === null ? e.pointerType === 'touch' : e.pointerId !== driving) return;
    pointerAt(e);
    if (driving !== null) buttonsNow(e.buttons);
  });
  const pointerEnded = e => {
    if (e.pointerId !== driving) return;
    if (e.type === 'pointerup') pointerAt(e);
    buttonsNow(e.type === 'pointerup' ? e.buttons : 0);
    if (buttonsHeld === 0) driving = null;
  };
  screen.addEventListener('pointerup', pointerEnded);
  screen.addEventListener('pointercancel', pointerEnded);
  screen.addEventListener('lostpointercapture', e => {
    if (e.pointerId === driving) letGo();
  });
  screen.addEventListener('contextmenu', e => e.preventDefault());
  // A second finger elsewhere on the page must not pan or zoom it meanwhile.
  document.addEventListener('touchmove', e => {
    if (driving !== null) e.preventDefault();
  }, { passive: false });

  // Keys as a PC delivers them: a character, or 0 and the scan code. Tab is the
  // page's: it moves the focus, and the program has no use for it.
  const SCAN = {
    F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const CHARACTER = { Enter: 13, Escape: 27, Backspace: 8 };
  function keyOf(e) {
    // AltGr (reported as Ctrl and Alt on some systems) types characters; Alt and
    // the system key are the browser's.
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.altKey || e.metaKey) && !altGraph) return null;
    if (e.key in SCAN) return [0, SCAN[e.key]];
    if (e.key in CHARACTER) return [CHARACTER[e.key], 0];
    if (e.ctrlKey && !altGraph) return /^[a-z]$/i.test(e.key) ? [e.key.toLowerCase().charCodeAt(0) - 96, 0] : null;
    return printable(e.key) ? [e.key.charCodeAt(0), 0] : null;
  }
  const printable = s => s.length === 1 && s.charCodeAt(0) >= 32 && s.charCodeAt(0) < 127;
  const pushKey = (ch, scan = 0) => queue(KEY, ch, scan);

  // F11 and F12 are the page's wherever the focus is.
  window.addEventListener('keydown', e => {
    if (e.key === 'F11' || e.key === 'F12') {
      e.preventDefault();
      if (!e.repeat) (e.key === 'F11' ? toggleFullscreen : screenshot)();
    }
  });
  screen.addEventListener('keydown', e => {
    audio.wake();
    const key = keyOf(e);
    if (!key) return;
    pushKey(...key);
    e.preventDefault();
  });

  // ---- Keys on a touch screen: a button that brings up the on-screen keyboard
  // (a hidden text field takes what is typed) and an Esc that such keyboards lack.
  const touchKeys = {
    shown: false,
    show() {
      if (this.shown) return;
      this.shown = true;
      $('touch-keys').hidden = false;
    },
  };
  if (window.matchMedia && matchMedia('(any-pointer: coarse)').matches) touchKeys.show();
  // The button takes the focus when it is pressed: whether the keyboard was up is
  // known only before that.
  let typing = false;
  $('keyboard').addEventListener('pointerdown', () => { typing = document.activeElement === keyInput; });
  $('keyboard').addEventListener('click', () => {
    if (typing) screen.focus();
    else keyInput.focus();
    typing = false;
  });
  $('escape').addEventListener('click', () => pushKey(27));
  keyInput.addEventListener('keydown', e => {
    const key = keyOf(e);
    if (!key) return;  // a key of a composing keyboard: its text comes as input
    pushKey(...key);
    e.preventDefault();
  });
  keyInput.addEventListener('beforeinput', e => {
    if (e.inputType === 'deleteContentBackward') pushKey(8);
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') pushKey(13);
    else return;
    e.preventDefault();
  });
  function typed() {
    for (const ch of keyInput.value) if (printable(ch)) pushKey(ch.charCodeAt(0));
    keyInput.value = '';
  }
  keyInput.addEventListener('input', e => {
    if (!e.isComposing) typed();
  });
  keyInput.addEventListener('compositionend', typed);

  // In full screen the browser takes Esc to leave it, and the explorer would never see
  // the key that stops a picture. Where the browser lets the page keep it (Keyboard
  // Lock), Esc stays the explorer's and holding it down leaves full screen.
  // Full screen shows the stage: the monitor, and on a touch screen the touch keys
  // beside it, moved there from the panel for as long as it lasts.
  function toggleFullscreen() {
    const stage = $('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) {
      stage.requestFullscreen().then(() => {
        screen.focus();
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
      }, () => {});
    }
  }
  const touchKeysHome = $('touch-keys').previousElementSibling;
  document.addEventListener('fullscreenchange', () => {
    const full = document.fullscreenElement === $('stage');
    if (full) $('stage').appendChild($('touch-keys'));
    else touchKeysHome.after($('touch-keys'));
    if (!full && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
  });
  $('fullscreen').addEventListener('click', () => toggleFullscreen());

  // ---- Screenshots: the machine encodes the visible page (the same PNG writer
  // as the desktop's F12) and the page hands it to the browser as a download ----
  const SHOTS = 'quorvelixan-shots';
  function screenshot() {
    queue(SHOT, 0, 0);
  }
  $('shot').addEventListener('click', screenshot);
  function nextShotName() {
    let n = 1;
    try {
      n = (Number(localStorage.getItem(SHOTS)) || 0) % 9999 + 1;
      localStorage.setItem(SHOTS, String(n));
    } catch {}
    return 'SHOT' + String(n).padStart(4, '0') + '.PNG';
  }
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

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

  // ---- The text screen: what the program writes while no graphics mode is on ----
  const textScreen = {
    line: '',
    put(ch) {
      if (ch === 10) {
        text.textContent += this.line + '\n';
        this.line = '';
      } else if (ch === 8) {
        this.line = this.line.slice(0, -1);
      } else if (ch !== 13 && ch !== 7) {
        this.line += String.fromCharCode(ch);
      }
    },
    flush() {
      if (this.line) text.textContent += this.line;
      this.line = '';
    },
  };

  // ---- The folder's files: the user's own, each offered as a download ----
  const fileList = $('files');
  const rows = new Map();  // name -> its list item
  const seen = new Set();
  function showFile(name) {
    const size = folder.USERS_FILE.test(name) && !/^fractal\.dat$/i.test(name) ? folder.size(name) : -1;
    let row = rows.get(name);
    if (size < 0) {
      if (row) row.remove();
      rows.delete(name);
      return;
    }
    if (!row) {
      row = document.createElement('li');
      const a = document.createElement('a');
      a.textContent = name;
      a.href = '';
      a.download = name;
      // The file as it is at the click, read then and not before.
      a.addEventListener('click', () => {
        if (a.href.startsWith('blob:')) URL.revokeObjectURL(a.href);
        a.href = URL.createObjectURL(new Blob([folder.read(name)], { type: 'application/octet-stream' }));
      });
      row.append(a, document.createElement('span'));
      rows.set(name, row);
      const after = [...rows.keys()].filter(n => n > name).sort()[0];
      fileList.insertBefore(row, after ? rows.get(after) : null);
    }
    row.lastChild.textContent = size.toLocaleString('en');
  }
  // Changes are shown in a batch at the end of the turn that made them.
  function fileChanged(name, what) {
    if (what === 'unkept' || what === 'kept') {
      const row = rows.get(name);
      if (row) row.classList.toggle('unkept', what === 'unkept');
      storeState();
      return;
    }
    if (seen.size === 0) queueMicrotask(() => {
      for (const n of seen) showFile(n);
      seen.clear();
    });
    seen.add(name);
  }
  folder.watch(fileChanged);

  function storeState() {
    if (folder.unkept) say('This browser does not keep the files: they go when the page does.', true);
    else if (folder.failure) {
      say('This browser did not keep the last change (' + (folder.failure.name || folder.failure) +
        '): the files are in the folder until the page closes, and keeping them is tried again at the next change.', true);
    } else if (running) say('Running.');
  }

  async function upload(file) {
    const result = $('upload-result');
    const name = file.name.toUpperCase();
    if (!/^[A-Z0-9_\-!#$%&'()@^{}~]{1,8}\.(PAL|FRC)$/.test(name)) {
      result.textContent = file.name + ': not taken. A name of up to 8 letters, digits or _-!#$%&\'()@^{}~ and .PAL or .FRC.';
      return;
    }
    if (file.size > 1 << 20) {
      result.textContent = file.name + ': not taken. Palettes and pictures are far smaller than 1 MB.';
      return;
    }
    const data = new Uint8Array(await file.arrayBuffer());
    const FS = Module.FS;
    // One spelling per name: the new file replaces any other case of it.
    for (const n of FS.readdir(folder.FOLDER)) {
      if (n.toUpperCase() === name && folder.exists(n)) FS.unlink(folder.FOLDER + '/' + n);
    }
    FS.writeFile(folder.FOLDER + '/' + name, data);
    await folder.keep();
    if (folder.unkept) result.textContent = name + ' added for this visit: this browser does not keep files.';
    else if (folder.failure) result.textContent = name + ' is in the folder but was not kept by this browser (' + (folder.failure.name || folder.failure) + ').';
    else result.textContent = name + ' added.';
  }
  $('upload').addEventListener('change', e => {
    const file = e.target.files[0];
    if (file) upload(file).finally(() => { e.target.value = ''; });
  });

  $('reset').addEventListener('click', async () => {
    if (!confirm('Remove every file of the folder, in every tab of this page, and start again with the shipped ones?')) return;
    await folder.reset();
    location.reload();
  });

  // ---- Module start: the folder is read back before main runs ----
  let running = false;  // from the first graphics mode to the end of the shell
  window.Module = {
    printErr: line => console.warn(line),
    preRun: [() => {
      const FS = Module.FS;
      // The program's output goes to the text screen byte by byte, as plain text.
      FS.init(null, ch => textScreen.put(ch), ch => textScreen.put(ch));
      Module.addRunDependency('folder');
      folder.start(FS, '/seed').then(() => {
        for (const f of folder.files()) showFile(f.name);
        Module.removeRunDependency('folder');
      });
    }],
  };

  // The module: where the page is cross-origin isolated it may share its memory with
  // Web Workers, and the engines draw on every core; elsewhere, or with one core,
  // the one-thread build draws the same pictures.
  function startModule() {
    const threads = self.crossOriginIsolated && navigator.hardwareConcurrency > 1;
    const script = document.createElement('script');
    script.src = threads ? 'quorvelixan-threads.js' : 'quorvelixan.js';
    script.async = true;
    document.body.append(script);
  }
  startModule();

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(e => console.warn('No offline copy:', e));
  }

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
    shotsTaken: 0,
    program(name, running, code, ms) {
      this.programRunning = running;
      if (running) return;
      ++this.programsRun;
      this.lastProgram = { name, code, ms };
      console.log(`${name}: exit code ${code}, ${ms.toFixed(1)} ms`);
    },
    // A poll takes the events up to the next change of a button, and the next few
    // polls take nothing: the program sees each press and release where it
    // happened, as a mouse held still for a moment gives it, however close together
    // the browser delivers the events after it (a finger's press and its first move
    // can come in one task). Three polls: a menu reads the release, the press and
    // then the position, each with a poll of its own, and a poll takes input twice
    // (before and after the browser's turn).
    heldPolls: 0,
    takeEvents(heap, index, max) {
      if (this.heldPolls > 0) {
        --this.heldPolls;
        return 0;
      }
      let n = 0;
      while (n < max && n * 4 < events.length && (n === 0 || events[(n - 1) * 4] !== BUTTON)) ++n;
      if (n > 0 && events[(n - 1) * 4] === BUTTON) this.heldPolls = 6;
      for (let i = 0; i < n * 4; ++i) heap[index + i] = events[i];
      events.splice(0, n * 4);
      return n;
    },
    // Whether the screen must wait before it shows more: a change of the folder is
    // on its way to the store (a running program, which writes nothing, never waits).
    holding() {
      return !this.programRunning && folder.holding();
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
    screenshot(png) {
      ++this.shotsTaken;
      download(nextShotName(), png);
    },
    graphics(on) {
      textScreen.flush();
      // Out of graphics mode the monitor shows the text screen, empty or not.
      text.hidden = on;
      if (on) {
        running = true;
        storeState();
        if (document.activeElement === document.body) screen.focus();
      }
    },
    tone(hz) { audio.tone(hz); },
    async yieldTurn(ms) {
      if (this.holding()) await folder.keep();
      // While events wait to be taken, or a press is being held for the program's
      // next polls, the program goes on without waiting for a timer.
      if (events.length > 0 || this.heldPolls > 0) await null;
      else if (ms < 0) await turn();
      else {
        await new Promise(resolve => {
          const timer = setTimeout(() => {
            wake = null;
            resolve();
          }, ms);
          wake = () => {
            wake = null;
            clearTimeout(timer);
            resolve();
          };
        });
      }
    },
    ended(code) {
      running = false;
      textScreen.flush();
      text.hidden = false;
      cursorContext.clearRect(0, 0, WIDTH, HEIGHT);
      say('The explorer has ended (exit code ' + code + '). Reload the page to start again.');
      document.body.dataset.exitCode = String(code);
    },
  };
})();
