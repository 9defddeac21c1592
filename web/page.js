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
  // Where the pointer was last sent, and whether it has gone (more than a finger's
  // wobble) from where the press was.
  let pointerWas = null, pressedAt = null, draggedSincePress = false;
  const SLOP = 2;
  function pointerAt(e) {
    const [x, y] = screenPoint(e);
    if (e.pointerType !== 'mouse' && driving === e.pointerId) loupe.show(e, x, y);
    if (pressedAt && (Math.abs(x - pressedAt[0]) > SLOP || Math.abs(y - pressedAt[1]) > SLOP)) draggedSincePress = true;
    pointerWas = [x, y];
    queue(MOVE, x, y);
  }

  // ---- The loupe: under a finger or a pen, the screen around the point enlarged,
  // where the finger does not hide it (above, or below near the top edge). The
  // program sees nothing of it: it only shows what the canvases show. A command acts
  // at the lift, so one presses, slides onto the button the loupe shows and lifts.
  const loupe = {
    canvas: $('loupe'),
    at: null,  // the point (client px) and the screen pixel it is on, while shown
    frame: 0,
    // Each screen pixel at least 3 CSS px tall in it (a button 42), twice the screen's size at least.
    WIDTH: 240, HEIGHT: 140, GAP: 48,
    show(e, x, y) {
      this.at = { cx: e.clientX, cy: e.clientY, x, y };
      if (this.canvas.hidden) this.canvas.hidden = false;
      if (!this.frame) this.frame = requestAnimationFrame(() => this.draw());
    },
    hide() {
      this.at = null;
      this.canvas.hidden = true;
      if (this.frame) cancelAnimationFrame(this.frame);
      this.frame = 0;
    },
    changed() {
      if (this.at && !this.frame) this.frame = requestAnimationFrame(() => this.draw());
    },
    draw() {
      this.frame = 0;
      if (!this.at) return;
      const r = screen.getBoundingClientRect();
      const pixelW = r.width / WIDTH, pixelH = r.height / HEIGHT;
      const zoom = Math.max(2, 3 / pixelH);
      const w = this.WIDTH, h = this.HEIGHT;
      const left = Math.min(Math.max(this.at.cx - w / 2, 2), innerWidth - w - 2);
      let top = this.at.cy - this.GAP - h;
      if (top < 2) top = this.at.cy + this.GAP;
      const c = this.canvas;
      c.style.left = left + 'px';
      c.style.top = top + 'px';
      const ratio = devicePixelRatio || 1;
      if (c.width !== Math.round(w * ratio)) c.width = Math.round(w * ratio);
      if (c.height !== Math.round(h * ratio)) c.height = Math.round(h * ratio);
      // The source rectangle in screen pixels, whole pixels around the one under the point.
      const sw = w / (pixelW * zoom), sh = h / (pixelH * zoom);
      const sx = this.at.x + 0.5 - sw / 2, sy = this.at.y + 0.5 - sh / 2;
      const g = c.getContext('2d');
      g.imageSmoothingEnabled = false;
      g.fillStyle = '#000';
      g.fillRect(0, 0, c.width, c.height);
      // Clipped by hand: what lies off the screen stays black.
      const x0 = Math.max(sx, 0), y0 = Math.max(sy, 0), x1 = Math.min(sx + sw, WIDTH), y1 = Math.min(sy + sh, HEIGHT);
      const kx = c.width / sw, ky = c.height / sh;
      for (const layer of [screen, cursorLayer]) {
        g.drawImage(layer, x0, y0, x1 - x0, y1 - y0, (x0 - sx) * kx, (y0 - sy) * ky, (x1 - x0) * kx, (y1 - y0) * ky);
      }
      Object.assign(c.dataset, { sx, sy, sw, sh });
    },
  };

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
    if ((buttonsHeld & 1) && !(buttons & 1)) hint.released(pointerWas);
    buttonsHeld = buttons;
  }

  // ---- The first visit's hint, on the screen where the eye is; it goes for good
  // once a command was used (a left button let go over the ten menu buttons).
  const hint = {
    KEY: 'quorvelixan-hint',
    element: $('hint'),
    start() {
      let used = false;
      try {
        used = localStorage.getItem(this.KEY) === 'used';
      } catch {}
      const coarse = window.matchMedia && matchMedia('(pointer: coarse)').matches;
      this.element.querySelector('.verb').textContent = coarse ? 'Tap' : 'Click';
      this.element.hidden = used;
    },
    released(at) {
      if (this.element.hidden || !at || !running) return;
      const [x, y] = at;
      if (x < 10 || x > 200 || y < 35 || y > 130) return;
      this.element.hidden = true;
      try {
        localStorage.setItem(this.KEY, 'used');
      } catch {}
    },
  };
  function letGo() {
    buttonsNow(0);
    driving = null;
    loupe.hide();
  }
  screen.addEventListener('pointerdown', e => {
    e.preventDefault();
    if (pilot.busy) return;
    if (driving !== null && e.pointerId !== driving) return;
    driving = e.pointerId;
    screen.setPointerCapture(e.pointerId);
    if (e.pointerType === 'touch') touchKeys.show();
    // A tap keeps the on-screen keyboard up while it is in use.
    if (document.activeElement !== keyInput) screen.focus();
    audio.wake();
    pointerAt(e);
    pressedAt = pointerWas;
    draggedSincePress = false;
    buttonsNow(e.buttons);
  });
  screen.addEventListener('pointermove', e => {
    if (driving === null ? e.pointerType === 'touch' : e.pointerId !== driving) return;
    pointerAt(e);
    if (driving !== null) buttonsNow(e.buttons);
  });
  const pointerEnded = e => {
    if (e.pointerId !== driving) return;
    // A lift at the end of a drag lands where the drag ended. One without a drag
    // sends no move: the shell may have put its cursor elsewhere since the press
    // (ENTER's press puts it on the picture), and the lift must take it there.
    if (e.type === 'pointerup' && draggedSincePress) pointerAt(e);
    pressedAt = null;
    buttonsNow(e.type === 'pointerup' ? e.buttons : 0);
    if (buttonsHeld === 0) {
      driving = null;
      loupe.hide();
    }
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
    if (!key || pilot.busy) return;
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

  // ---- The folder's files: the user's own, each offered as a download; a
  // picture or an export with a thumbnail, offered first as a PNG (and a picture
  // to LOAD or to share by a link) ----
  const pictures = window.QVPictures;
  const fileList = $('files');
  const rows = new Map();  // name -> its list item
  const seen = new Set();
  const isPicture = name => /\.(frc|pcx)$/i.test(name);
  let screenPalette = null;  // the 16 registers as the screen shows them now
  // The file as it is at the click, read then and not before.
  function rawLink(name, label) {
    const a = document.createElement('a');
    a.textContent = label;
    a.href = '';
    a.download = name;
    a.addEventListener('click', () => {
      if (a.href.startsWith('blob:')) URL.revokeObjectURL(a.href);
      a.href = URL.createObjectURL(new Blob([folder.read(name)], { type: 'application/octet-stream' }));
    });
    return a;
  }
  function imageOf(name) {
    return pictures.imageOf(name, folder.read(name), screenPalette || Array.from({ length: 16 }, (_, i) => i));
  }
  function actionButton(label, act) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', act);
    return b;
  }
  function pictureRow(name, row) {
    const open = document.createElement('button');
    open.type = 'button';
    open.className = 'name';
    open.setAttribute('aria-expanded', 'false');
    const thumb = document.createElement('canvas');
    thumb.className = 'thumb';
    thumb.setAttribute('aria-hidden', 'true');
    open.append(thumb, document.createTextNode(name));
    const actions = document.createElement('div');
    actions.className = 'actions';
    actions.hidden = true;
    const base = name.replace(/\.[^.]*$/, '');
    actions.append(actionButton('Picture (PNG)', async () => {
      const image = imageOf(name);
      if (!image) return say(name + ' is not a picture this page can read.', true);
      // An export's PNG beside its picture's in the downloads.
      download(base + (/\.pcx$/i.test(name) ? '-PCX' : '') + '.PNG', await pictures.png(image));
    }));
    if (/\.frc$/i.test(name)) {
      actions.append(actionButton('LOAD it', () => pilot.run(`LOAD ${base}`, [...pilot.command(LOAD_BUTTON), ...pilot.name(base)])));
      actions.append(actionButton('Share link', () => share(name)));
    }
    actions.append(rawLink(name, 'The file itself'));
    open.addEventListener('click', () => {
      actions.hidden = !actions.hidden;
      open.setAttribute('aria-expanded', String(!actions.hidden));
    });
    const head = document.createElement('div');
    head.className = 'head';
    head.append(open, document.createElement('span'));
    row.append(head, actions);
    row.classList.add('picture');
  }
  function showThumbnail(name, row) {
    const image = imageOf(name);
    const thumb = row.querySelector('.thumb');
    if (image) pictures.drawThumbnail(thumb, image);
    thumb.hidden = !image;
  }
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
      if (isPicture(name)) pictureRow(name, row);
      else {
        const head = document.createElement('div');
        head.className = 'head';
        const a = rawLink(name, name);
        a.className = 'name';
        head.append(a, document.createElement('span'));
        row.append(head);
      }
      rows.set(name, row);
      const after = [...rows.keys()].filter(n => n > name).sort()[0];
      fileList.insertBefore(row, after ? rows.get(after) : null);
    }
    row.querySelector('.head').lastChild.textContent = size.toLocaleString('en');
    if (isPicture(name)) showThumbnail(name, row);
  }
  // The thumbnails of pictures follow the screen's colours (at most a few times a second).
  let recolour = 0;
  function paletteNow(palette) {
    if (screenPalette && palette.every((v, i) => v === screenPalette[i])) return;
    screenPalette = Array.from(palette);
    if (!recolour) {
      recolour = setTimeout(() => {
        recolour = 0;
        for (const [name, row] of rows) if (/\.frc$/i.test(name)) showThumbnail(name, row);
      }, 250);
    }
  }

  // A picture's link, to copy or to hand to the system's sharing.
  async function share(name) {
    const frc = pictures.readFrc(folder.read(name));
    if (!frc || !screenPalette) return say(name + ' is not a picture this page can read.', true);
    const link = pictures.linkOf(frc, screenPalette, location.origin + location.pathname);
    const field = $('share-link');
    field.value = link;
    $('share').hidden = false;
    field.focus();
    field.select();
    let told = 'The link to ' + name + ' is below the screen\'s buttons: send it to anyone.';
    try {
      await navigator.clipboard.writeText(link);
      told = 'The link to ' + name + ' is copied: paste it anywhere.';
    } catch {}
    say(told);
  }
  $('share-close').addEventListener('click', () => { $('share').hidden = true; });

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
    if (folder.lost) {
      say('This tab can no longer keep files: the browser closed its store. Download what you need from the ' +
        'list of files, then reload the page.', true);
    } else if (folder.unkept) say('This browser does not keep the files: they go when the page does.', true);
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
    const FS = window.Module.FS;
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

  // ---- The page at the explorer's controls: LOAD from the file list, the picture
  // of a link. It clicks and types as a visitor would, the program none the wiser,
  // and after each step waits until the program polls its input again; the
  // visitor's own pointer and keys wait meanwhile.
  const LOAD_BUTTON = 2, SAVE_BUTTON = 3, COLOR_BUTTON = 7, MAKE_BUTTON = 10;
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  const pilot = {
    busy: false,
    polls: 0,  // the program's input polls so far
    command: n => [['click', (n <= 5 ? 10 : 110) + 45, 15 + 20 * ((n - 1) % 5 + 1) + 8], ['settle', 250]],
    // The picker's name field, the name, Enter, then ENTER.
    name: text => [['click', 327, 104], ['settle', 60], ['type', text], ['key', 13], ['settle', 60],
      ['click', 425, 111], ['settle', 250]],
    async settle(ms) {
      await sleep(ms);
      const end = Date.now() + 30000;
      const late = () => {
        if (Date.now() > end) throw new Error('the explorer did not answer');
      };
      while (events.length || QV.heldPolls || QV.programRunning) {
        late();
        await sleep(10);
      }
      const polls = this.polls;
      while (this.polls < polls + 5) {
        late();
        await sleep(10);
      }
    },
    async run(what, steps) {
      if (this.busy) return say('The page is at the explorer\'s controls already: a moment, please.', true), false;
      if (!running) return say('The explorer is not running.', true), false;
      this.busy = true;
      say(what + '…');
      try {
        for (const [verb, a, b] of steps) {
          if (verb === 'click') {
            queue(MOVE, a, b);
            queue(BUTTON, 0, 1);
            queue(BUTTON, 0, 0);
          } else if (verb === 'type') {
            for (const ch of a) queue(KEY, ch.charCodeAt(0), 0);
          } else if (verb === 'key') {
            queue(KEY, a, 0);
          } else if (verb === 'settle') {
            await this.settle(a);
          } else if (verb === 'made') {
            // MAKE: the engine's run, to its end.
            const end = Date.now() + 120000;
            while (QV.programsRun <= a && Date.now() < end) await sleep(20);
            await this.settle(100);
          }
        }
        say(what + ': done.');
        return true;
      } catch (e) {
        say(what + ': ' + e.message + '.', true);
        return false;
      } finally {
        this.busy = false;
      }
    },
  };

  // A link's picture: added to the folder under its name (a free one if that is
  // taken), drawn by its engine through LOAD, COLOR, MAKE and SAVE.
  function freeName(base, taken) {
    if (!taken(base)) return base;
    for (let n = 1; n < 1000; ++n) {
      const name = base.slice(0, 8 - String(n).length) + n;
      if (!taken(name)) return name;
    }
    return null;
  }
  let linkToOpen = null;
  function takeLink() {
    const link = pictures.readLink(location.hash);
    if (!link) return;
    history.replaceState(null, '', location.pathname + location.search);
    if (link.trouble) say(link.trouble, true);
    else {
      linkToOpen = link;
      if (running) openLink();
    }
  }
  async function openLink() {
    const link = linkToOpen;
    if (!link) return;
    // One at a time: a link that comes while the page is at the controls waits its turn.
    if (pilot.busy) return setTimeout(openLink, 500);
    linkToOpen = null;
    const files = folder.files().map(f => f.name);
    const has = name => files.some(f => f.toUpperCase() === name);
    if (!has(link.type + '.EXE')) return say(`The link's engine ${link.type} is not in the folder: nothing was added.`, true);
    const name = freeName(link.name, n => has(n + '.FRC'));
    if (!name) return say(`No free name for ${link.name}: nothing was added.`, true);
    const FS = window.Module.FS;
    const same = values => values && values.every((v, i) => v === link.palette[i]);
    const palette = files.find(f => /\.pal$/i.test(f) && same(pictures.readPal(folder.read(f))));
    let paletteName = palette && palette.replace(/\.pal$/i, '').toUpperCase();
    if (!paletteName) {
      // Its colours are none of the folder's palettes: they come as a palette file of their own.
      paletteName = freeName(name, n => has(n + '.PAL'));
      if (!paletteName) return say(`No free name for the colours of ${link.name}: nothing was added.`, true);
      FS.writeFile(`${folder.FOLDER}/${paletteName}.PAL`, link.palette.map(v => v + '\r\n').join(''));
    }
    const d = new Date();
    FS.writeFile(`${folder.FOLDER}/${name}.FRC`, pictures.frcOf(name, link, `${d.getMonth() + 1}/${d.getDate()}/${d.getFullYear()}`));
    await folder.keep();
    const before = QV.programsRun;
    const drawn = await pilot.run(`The link's picture ${name}`, [['settle', 300], ...pilot.command(LOAD_BUTTON), ...pilot.name(name),
      ...pilot.command(COLOR_BUTTON), ...pilot.name(paletteName), ...pilot.command(MAKE_BUTTON), ['made', before],
      ...pilot.command(SAVE_BUTTON), ...pilot.name(name)]);
    if (!drawn) return;
    if (QV.lastProgram && QV.lastProgram.name === link.type + '.EXE' && QV.programsRun > before) {
      say(`${name}.FRC added from the link, drawn by ${link.type}${palette ? '' : ` in the colours of ${paletteName}.PAL`}.`);
    } else {
      say(`${name}.FRC was added from the link, but ${link.type} did not draw it: LOAD it, then MAKE.`, true);
    }
  }
  window.addEventListener('hashchange', takeLink);

  // ---- The explorer's module ----
  // The build of this page, in its scripts' addresses ("?v=..."): the module and
  // its .wasm are fetched as the same build, never one of another.
  const BUILD = new URL(document.currentScript.src).search;
  // Where the page is cross-origin isolated it may share its memory with Web
  // Workers, and the engines draw on every core; elsewhere, or with one core, the
  // one-thread build draws the same pictures.
  const MODULE = self.crossOriginIsolated && navigator.hardwareConcurrency > 1 ? 'quorvelixan-threads' : 'quorvelixan';
  let moduleFactory = null, compiled = null;
  // Loads the module's script once and compiles its .wasm once: a start again
  // in the same page needs no network.
  function loadModule(config) {
    config.locateFile = (path, prefix) => prefix + path + BUILD;
    config.instantiateWasm = (imports, receive) => {
      if (!compiled) {
        const url = config.locateFile(MODULE + '.wasm', '');
        compiled = WebAssembly.compileStreaming(fetch(url, { credentials: 'same-origin' }))
          .catch(() => fetch(url, { credentials: 'same-origin' }).then(r => r.arrayBuffer()).then(b => WebAssembly.compile(b)));
        compiled.catch(() => { compiled = null; });
      }
      compiled.then(m => WebAssembly.instantiate(m, imports).then(instance => receive(instance, m)))
        .catch(e => say('The explorer could not be started (' + e + ').', true));
      return {};
    };
    moduleFactory ||= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = MODULE + '.js' + BUILD;
      script.onload = () => resolve(window.QuorvelixanModule);
      script.onerror = () => {
        moduleFactory = null;
        reject(new Error(MODULE + '.js did not load'));
      };
      document.body.append(script);
    });
    return moduleFactory.then(create => create(config));
  }

  // A fresh explorer on the folder: the store's files, then those of the last run
  // (kept: name -> bytes, for what the store could not keep), then the shipped ones.
  let running = false;  // from the first graphics mode to the end of the shell
  function startExplorer(kept = null) {
    const config = {
      printErr: line => console.warn(line),
      preRun: [() => {
        const FS = config.FS;
        // The program's output goes to the text screen byte by byte, as plain text.
        FS.init(null, ch => textScreen.put(ch), ch => textScreen.put(ch));
        if (kept) {
          for (const [name, data] of kept) {
            for (const seed of [name, name + '.gz']) if (FS.analyzePath('/seed/' + seed).exists) FS.unlink('/seed/' + seed);
            FS.writeFile('/seed/' + name, data);
          }
        }
        config.addRunDependency('folder');
        folder.start(FS, '/seed').then(() => {
          for (const f of folder.files()) showFile(f.name);
          config.removeRunDependency('folder');
        });
      }],
    };
    window.Module = config;
    loadModule(config).catch(e => say('The explorer could not be loaded (' + e.message + '). Reload the page to try again.', true));
  }
  hint.start();
  takeLink();
  startExplorer();

  // After EXIT: the explorer afresh in this page, with the folder as it was.
  const again = $('again');
  again.addEventListener('click', async () => {
    if (running || again.hidden) return;
    again.hidden = true;
    say('Starting again…');
    await folder.keep();
    const kept = folder.files().filter(f => !folder.TRANSIENT.test(f.name)).map(f => [f.name, folder.read(f.name)]);
    events.length = 0;
    QV.heldPolls = 0;
    buttonsHeld = 0;
    driving = null;
    pointerWas = pressedAt = null;
    text.textContent = '';
    textScreen.line = '';
    delete document.body.dataset.exitCode;
    // The ended explorer's Web Workers (the module with threads) end with it.
    if (window.Module && window.Module.qvEndThreads) window.Module.qvEndThreads();
    startExplorer(kept);
  });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    // The worker's own script past the HTTP cache: it decides which build is new.
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch(e => console.warn('No offline copy:', e));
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
    blit(rgba, palette) {
      paletteNow(palette);
      frame.data.set(rgba);
      screenContext.putImageData(frame, 0, 0);
      ++this.frames;
      loupe.changed();
    },
    cursor(x, y, rgba) {
      loupe.changed();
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
        if (linkToOpen) openLink();
        if (document.activeElement === document.body) screen.focus();
      }
    },
    tone(hz) { audio.tone(hz); },
    async yieldTurn(ms) {
      if (ms === 0) ++pilot.polls;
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
      say('The explorer has ended (exit code ' + code + ').');
      document.body.dataset.exitCode = String(code);
      again.hidden = false;
      again.focus();
    },
  };
})();
