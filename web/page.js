// The page of the web edition: runs one of the four programs at a time in a
// Web Worker (worker.js, web_stdio.js), its console in the terminal pane,
// the emulated monitor on the canvas while the program is in graphics, and
// the last picture kept there until the next run.
//
// The terminal works as a terminal does in its usual mode while the program
// is in text: what is typed is echoed and edited here (Backspace, Ctrl-U)
// and the line goes to the program at Enter; Ctrl-D ends the input, Ctrl-C
// copies the selection or, with none, stops the program. While the program
// is in graphics every key typed in the terminal or on the picture goes to
// it at once, as the display driver's keyboard reads it, but for F12, which
// saves the picture as in the window view. Shift+Tab (and Tab in text)
// leaves the terminal or the picture for the page's controls.
//
// The program's output reaches the terminal through the screen of the
// display it drives: the Z-100's screen codes are obeyed here, written as
// the terminal's own sequences; "Save output" keeps the bytes as written.
//
// window.terralog tells the state of the run, for the tests.
(function () {
  'use strict';

  const kRing = 1 << 16;  // bytes of typed input the page hands the program at once
  const kEnd = 1, kPictureWanted = 2;
  const kDrawing = {boxmap: true, orbview: true};
  const kLive = {boxmap: true, orbview: true};  // the programs with a live view (--live)
  const kPrograms = ['geolist', 'geotally', 'boxmap', 'orbview'];
  // Characters of a map file's name each program keeps.
  const kNameKept = {geolist: 14, geotally: 14, boxmap: 16, orbview: 30};
  const kSnapshot = '/tmp/terralog-snapshot.png';
  const kColumns = 80, kFontLargest = 14, kFontSmallest = 8;
  const kReloaded = 'terralog-isolation-reload';

  const $ = (id) => document.getElementById(id);
  const programChoice = $('program'), liveChoice = $('live'), runButton = $('run'), stopButton = $('stop');
  const saveButton = $('save'), saveOutputButton = $('save-output'), fullscreenButton = $('fullscreen');
  const statusLine = $('status'), notice = $('notice'), downloads = $('downloads');
  const monitorPane = $('monitor'), consolePane = $('console'), canvas = $('screen');
  const context = canvas.getContext('2d');
  const main = document.querySelector('main');

  function setStatus(text) { statusLine.textContent = text; }

  // ---- cross-origin isolation ---------------------------------------------
  // The shared memory with the program needs the two isolation headers. A
  // host that cannot send them gets them from the page's service worker
  // (sw.js, which also keeps the site for use offline): the first visit
  // registers it and loads the page once more through it.
  const isolated = (async () => {
    if (self.crossOriginIsolated) {
      sessionStorage.removeItem(kReloaded);
      if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
      return true;
    }
    let why;
    if (location.protocol === 'file:') {
      why = 'Opened as a file from disk, this page cannot run the programs: browsers give such a page ' +
            'no shared memory. Put the folder on any web server (for example, in the folder, ' +
            '"python3 -m http.server") and open its address.';
    } else if (!('serviceWorker' in navigator) || !self.isSecureContext) {
      why = 'This browser cannot run the programs here: the page needs cross-origin isolation, which ' +
            'this host does not send and a service worker cannot add on this connection. Open the ' +
            'page over https, or from a host that sends the two headers (see README).';
    } else if (sessionStorage.getItem(kReloaded)) {
      sessionStorage.removeItem(kReloaded);
      why = 'This browser did not give the page cross-origin isolation, even through its service ' +
            'worker (are service workers turned off?): the programs cannot run here.';
    } else {
      try {
        await navigator.serviceWorker.register('sw.js');
        await navigator.serviceWorker.ready;
        sessionStorage.setItem(kReloaded, '1');
        location.reload();
        return new Promise(() => {});  // the page is going
      } catch (e) {
        why = 'The page could not start its service worker (' + e.message + '), which it needs on ' +
              'this host: the programs cannot run here.';
      }
    }
    setStatus(why);
    runButton.disabled = true;
    return false;
  })();

  // ---- the terminal -------------------------------------------------------
  const term = new Terminal({convertEol: true, cursorBlink: true, scrollback: 10000,
                             fontSize: kFontLargest, cols: kColumns, screenReaderMode: true});
  const fit = new FitAddon.FitAddon();
  const search = new SearchAddon.SearchAddon();
  term.loadAddon(fit);
  term.loadAddon(search);
  term.open($('terminal'));

  // The terminal keeps 80 columns: its font shrinks to fit them, down to
  // kFontSmallest, and below that the pane scrolls sideways.
  function fitTerminal() {
    const el = $('terminal');
    el.style.width = '';
    let size = kFontLargest;
    term.options.fontSize = size;
    let d = fit.proposeDimensions();
    if (!d || !Number.isFinite(d.cols)) return;
    while (d.cols < kColumns && size > kFontSmallest) {
      size = Math.max(kFontSmallest, Math.min(size - 1, Math.floor(size * d.cols / kColumns)));
      term.options.fontSize = size;
      d = fit.proposeDimensions();
    }
    for (let i = 0; i < 4 && d.cols < kColumns; i++) {
      el.style.width = Math.ceil(el.clientWidth * (kColumns + 1) / Math.max(1, d.cols)) + 'px';
      d = fit.proposeDimensions();
    }
    const rows = Math.max(2, d.rows);
    if (term.cols !== kColumns || term.rows !== rows) term.resize(kColumns, rows);
  }

  // ---- the monitor --------------------------------------------------------
  let monitorShape = false;  // the picture in the monitor's 4:3 shape
  const kMinTerminal = 110;  // pixels kept for the terminal under the picture

  // Side by side where the terminal's 80 columns and the whole picture fit,
  // else the picture above the terminal.
  function layout() {
    const stacked = !monitorPane.hidden && main.clientWidth < canvas.width + 640;
    document.body.classList.toggle('stacked', stacked);
    monitorPane.style.height = '';
    if (!monitorPane.hidden) layoutCanvas(stacked);
    fitTerminal();
  }
  function layoutCanvas(stacked) {
    const full = document.fullscreenElement === monitorPane;
    const room = monitorPane.getBoundingClientRect();
    let bw = room.width, bh = room.height;
    if (stacked && !full) bh = Math.max(80, main.clientHeight - kMinTerminal);
    if (bw <= 0 || bh <= 0) return;
    let w, h, sharp = false;
    if (monitorShape) {
      h = Math.min(bh, bw * 3 / 4);
      w = h * 4 / 3;
    } else {
      // A whole number of screen pixels a dot where the room allows; a
      // smooth reduction where the picture is larger than the room.
      const ratio = window.devicePixelRatio || 1;
      let s = Math.min(bw / canvas.width, bh / canvas.height);
      if (s >= 1) {
        s = Math.floor(s * ratio) / ratio;
        sharp = true;
      }
      w = canvas.width * s;
      h = canvas.height * s;
    }
    canvas.classList.toggle('sharp', sharp);
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    if (stacked && !full) monitorPane.style.height = Math.ceil(h) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (window.ResizeObserver) new ResizeObserver(() => layout()).observe(main);

  // The canvas's picture, kept from frame to frame: its pixels are written
  // a whole 32-bit word at a time where the machine stores the red byte
  // first in a word (little-endian), which every current browser's does.
  let image = null, imageWords = null;
  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  function showFrame(width, height, rgb) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layout();
    }
    if (!image || image.width !== width || image.height !== height) {
      image = context.createImageData(width, height);
      imageWords = littleEndian ? new Uint32Array(image.data.buffer) : null;
    }
    if (imageWords) {
      const n = width * height;
      for (let i = 0, j = 0; j < n; i += 3, j++)
        imageWords[j] = 0xFF000000 | (rgb[i + 2] << 16) | (rgb[i + 1] << 8) | rgb[i];
    } else {
      const px = image.data;
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        px[j] = rgb[i];
        px[j + 1] = rgb[i + 1];
        px[j + 2] = rgb[i + 2];
        px[j + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  }
  function showMonitor(on) {
    if (monitorPane.hidden === !on) return;
    monitorPane.hidden = !on;
    fullscreenButton.disabled = !on;
    layout();
  }
  function describePicture(r) {
    const text = r.program.toUpperCase() + '\'s picture' +
                 (r.answers.length > 0 ? ', for the answers ' + r.answers.join(', ') : '');
    canvas.setAttribute('aria-label', text);
    canvas.textContent = text;
  }
  for (const radio of document.querySelectorAll('input[name=shape]')) {
    radio.addEventListener('change', () => {
      monitorShape = radio.value === 'monitor' && radio.checked;
      layout();
    });
  }
  function shapeSetting() { return document.querySelector('input[name=shape]:checked').value; }
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (monitorPane.requestFullscreen) monitorPane.requestFullscreen().catch(() => {});
    canvas.focus();
  });

  // The bell: a short flash of the pane that has the user's eyes.
  let bellTimer = 0;
  term.onBell(() => {
    const pane = run && run.graphics ? monitorPane : consolePane;
    pane.classList.add('bell');
    clearTimeout(bellTimer);
    bellTimer = setTimeout(() => { monitorPane.classList.remove('bell'); consolePane.classList.remove('bell'); }, 150);
    note('bell');
  });

  // ---- the Z-100's screen codes -------------------------------------------
  // ESC x n / ESC y n set and reset a mode (5: the cursor off), ESC z resets,
  // ESC m f b sets the colours (Z-100 digits: 0 black, 1 blue, 2 red,
  // 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white), ESC E clears the
  // screen, and the cursor and erase codes of the same screen. A code split
  // between writes is carried over.
  const kZ100Colour = [0, 4, 1, 5, 2, 6, 3, 7];  // Z-100 digit -> ANSI colour
  const kZ100Plain = {
    H: '\x1b[H', J: '\x1b[J', K: '\x1b[K', A: '\x1b[A', B: '\x1b[B', C: '\x1b[C', D: '\x1b[D',
    E: '\x1b[H\x1b[2J', b: '\x1b[1J', l: '\x1b[2K', o: '\x1b[1K', L: '\x1b[L', M: '\x1b[M',
    N: '\x1b[P', I: '\x1bM', j: '\x1b7', k: '\x1b8', p: '\x1b[7m', q: '\x1b[27m',
    '@': '\x1b[4h', O: '\x1b[4l', z: '\x1b[0m\x1b[?25h', '<': '', '=': '', '>': '',
  };
  function z100Screen() {
    let held = [];  // the start of a code not yet complete
    function code(c) {
      const k = String.fromCharCode(c[1]);
      if (k in kZ100Plain) return kZ100Plain[k];
      if (k === 'x' || k === 'y') return c[2] === 0x35 ? (k === 'x' ? '\x1b[?25l' : '\x1b[?25h') : '';
      if (k === 'm') {
        const f = c[2] - 0x30, b = c[3] - 0x30;
        return (f >= 0 && f < 8 ? '\x1b[' + (30 + kZ100Colour[f]) + 'm' : '') +
               (b >= 0 && b < 8 ? '\x1b[' + (40 + kZ100Colour[b]) + 'm' : '');
      }
      if (k === 'Y') return '\x1b[' + Math.max(1, c[2] - 31) + ';' + Math.max(1, c[3] - 31) + 'H';
      return '';  // a code this screen does not have: nothing shown
    }
    function length(c) {
      const k = String.fromCharCode(c[1]);
      return k === 'x' || k === 'y' ? 3 : k === 'm' || k === 'Y' ? 4 : 2;
    }
    return function translate(bytes) {
      if (held.length === 0 && bytes.indexOf(0x1b) < 0) return bytes;
      const out = [];
      let from = 0;
      const flush = (to) => { for (let i = from; i < to; i++) out.push(bytes[i]); };
      for (let i = 0; i < bytes.length; i++) {
        if (held.length > 0) {
          held.push(bytes[i]);
          if (held.length >= 2 && held.length >= length(held)) {
            for (const ch of code(held)) out.push(ch.charCodeAt(0));
            held = [];
          }
          from = i + 1;
        } else if (bytes[i] === 0x1b) {
          flush(i);
          held = [0x1b];
          from = i + 1;
        }
      }
      if (held.length === 0) flush(bytes.length);
      return Uint8Array.from(out);
    };
  }

  function offerLive() {
    liveChoice.disabled = !kLive[programChoice.value];
    if (liveChoice.disabled) liveChoice.checked = false;
  }
  programChoice.addEventListener('change', offerLive);
  offerLive();

  // ---- map files ----------------------------------------------------------
  // The map files the programs can open: the shipped world map, then those
  // the user opened (a later one of the same name wins), kept as the
  // browser's File objects: each run reads them where they are.
  const maps = new Map();
  const worldMap = fetch('world.tlg').then((r) => {
    if (!r.ok) throw new Error('world.tlg: ' + r.status);
    return r.blob();
  }).then((b) => { if (!maps.has('world.tlg')) maps.set('world.tlg', b); });

  function showMaps() {
    $('maps').replaceChildren('Map files: ', ...Array.from(maps.keys()).flatMap((n, i) => {
      const c = document.createElement('code');
      c.textContent = n;
      return i === 0 ? [c] : [', ', c];
    }));
  }
  function addMaps(files) {
    const warnings = [];
    for (const f of files) {
      maps.set(f.name, f);
      const length = Array.from(f.name).length;
      const cut = kPrograms.filter((p) => length > kNameKept[p]);
      if (cut.length > 0) {
        warnings.push(`"${f.name}" has ${length} characters: ` +
                      cut.map((p) => `${p.toUpperCase()} keeps ${kNameKept[p]}`).join(', ') +
                      '; open it under a shorter name for ' + (cut.length === 1 ? 'that program' : 'those') + '.');
      }
    }
    notice.textContent = warnings.join(' ');
    showMaps();
    note('map');
  }
  $('open').addEventListener('click', () => $('mapfile').click());
  $('mapfile').addEventListener('change', (e) => {
    addMaps(Array.from(e.target.files));
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes('Files')) return;
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (e) => {
    if (e.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (e) => {
    document.body.classList.remove('dragging');
    if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    addMaps(Array.from(e.dataTransfer.files));
  });

  // ---- input to the program -----------------------------------------------
  let run = null;     // the program running or last run
  const events = [];  // {type, t}: what happened when, for the tests
  function note(type, more) { events.push(Object.assign({type: type, t: performance.now()}, more)); }

  // Bytes go into the ring as the program makes room; the rest waits here.
  function send(bytes) {
    if (!run || run.ended) return;
    run.pending.push(bytes);
    pump(run);
    note('input');
  }
  function pump(r) {
    if (r.ended || r.pumping) return;
    while (r.pending.length > 0) {
      const put = Atomics.load(r.words, 0);
      const room = kRing - ((put - Atomics.load(r.words, 1)) | 0);
      if (room <= 0) break;
      const chunk = r.pending[0];
      const n = Math.min(room, chunk.length - r.pendingAt);
      for (let i = 0; i < n; i++) r.ring[((put + i) >>> 0) % kRing] = chunk[r.pendingAt + i];
      Atomics.store(r.words, 0, (put + n) | 0);
      r.pendingAt += n;
      if (r.pendingAt === chunk.length) {
        r.pending.shift();
        r.pendingAt = 0;
      }
    }
    Atomics.notify(r.words, 0);
    r.waiting = false;
    if (r.pending.length > 0) {
      r.pumping = true;
      setTimeout(() => { r.pumping = false; pump(r); }, 5);
    }
  }
  function setFlag(flag) {
    Atomics.or(run.words, 2, flag);
    Atomics.notify(run.words, 0);
  }
  const utf8 = new TextEncoder();

  // Text mode: the terminal's own line editing.
  function typedInText(data) {
    let echo = '';
    for (const ch of data) {
      if (ch === '\r' || ch === '\n') {
        echo += '\r\n';
        run.answers.push(run.line);
        send(utf8.encode(run.line + '\n'));
        run.line = '';
      } else if (ch === '\x7f' || ch === '\b') {
        if (run.line.length > 0) {
          run.line = Array.from(run.line).slice(0, -1).join('');
          echo += '\b \b';
        }
      } else if (ch === '\x15') {  // Ctrl-U
        echo += '\b \b'.repeat(Array.from(run.line).length);
        run.line = '';
      } else if (ch === '\x04') {  // Ctrl-D
        if (run.line === '') setFlag(kEnd);
        else send(utf8.encode(run.line));
        run.line = '';
      } else if (ch === '\x03') {  // Ctrl-C
        echo += '^C\r\n';
        term.write(echo);
        stop('stopped');
        return;
      } else if (ch >= ' ' || ch === '\t') {
        run.line += ch;
        echo += ch;
      }
    }
    if (echo !== '') term.write(echo);
  }
  term.onData((data) => {
    if (!run || run.ended || run.graphics) return;
    // An escape sequence (a cursor key) is no text to edit.
    typedInText(data.replace(/\x1b(\[[0-9;]*[@-~]|O.)?/g, ''));
  });

  function copySelection() {
    const text = term.getSelection();
    copied = text;
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).catch(() => {});
    note('copy');
  }
  let copied = null;
  function isCopy(e) { return e.ctrlKey && !e.altKey && !e.metaKey && e.key.toLowerCase() === 'c' && term.hasSelection(); }

  term.attachCustomKeyEventHandler((e) => {
    if (e.key === 'Tab') return false;  // Tab moves the focus, as on the rest of the page
    if (run && !run.ended && run.graphics) return false;  // the keys are the program's (below)
    if (isCopy(e)) {
      if (e.type === 'keydown') copySelection();
      return false;
    }
    return true;
  });

  // Graphics: keys as the console reads them: a byte, or 0 and a second code.
  const kExtended = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133,
  };
  const kPlain = {Enter: 13, Backspace: 8, Escape: 27, Tab: 9};
  // The live view's bigger steps: the arrows with Ctrl (or Shift).
  const kBigStep = {ArrowUp: 141, ArrowDown: 145, ArrowLeft: 115, ArrowRight: 116};
  function keyBytes(e) {
    if (run.live && (e.ctrlKey || e.shiftKey) && e.key in kBigStep) return [0, kBigStep[e.key]];
    if (e.key in kExtended) return [0, kExtended[e.key]];
    if (e.key in kPlain) return [kPlain[e.key]];
    if (e.ctrlKey && /^[a-z]$/i.test(e.key)) return [e.key.toLowerCase().charCodeAt(0) - 96];
    const cp = e.key.length <= 2 ? e.key.codePointAt(0) : -1;
    if (Array.from(e.key).length === 1 && cp < 0x100) return [cp];
    return null;
  }
  // The terminal, the picture, or nothing in particular: where keys are the
  // program's. A focused button, choice or field keeps its own keys.
  function inProgramArea(el) {
    return !el || el === document.body || consolePane.contains(el) || monitorPane.contains(el);
  }
  document.addEventListener('keydown', (e) => {
    if (!run || run.ended || !run.graphics || e.altKey || e.metaKey) return;
    if (!inProgramArea(document.activeElement)) return;
    if (e.key === 'Tab' && e.shiftKey) return;  // leaves for the page's controls
    if (isCopy(e)) {
      copySelection();
    } else if (e.ctrlKey && e.key.toLowerCase() === 'c') {
      stop('stopped');
    } else if (e.key === 'F12') {  // as in the window view: the picture is saved
      if (!e.repeat) savePicture();
    } else {
      const bytes = keyBytes(e);
      if (bytes === null) return;
      send(Uint8Array.from(bytes));
    }
    e.preventDefault();
    e.stopPropagation();
  }, true);

  // The pointer on the picture, for the live view: a drag with the first
  // button and the wheel, in dots. Each waits in the shared memory until the
  // program has taken the one before (web_stdio.js); moves meanwhile add up.
  function dotAt(e) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - box.left) * canvas.width / box.width),
            Math.floor((e.clientY - box.top) * canvas.height / box.height)];
  }
  let dragFrom = null;
  function pointerPump(r) {
    if (r.ended) return;
    const w = r.words;
    if (r.drag && Atomics.load(w, 4) === 0) {
      for (let i = 0; i < 4; i++) Atomics.store(w, 5 + i, r.drag[i]);
      Atomics.store(w, 4, 1);
      r.drag = null;
    }
    if (r.wheel && Atomics.load(w, 9) === 0) {
      for (let i = 0; i < 3; i++) Atomics.store(w, 10 + i, r.wheel[i]);
      Atomics.store(w, 9, 1);
      r.wheel = null;
    }
    Atomics.notify(w, 0);
    if ((r.drag || r.wheel) && !r.pointerTimer)
      r.pointerTimer = setTimeout(() => { r.pointerTimer = 0; pointerPump(r); }, 4);
  }
  function livePointer() { return run && !run.ended && run.live && run.graphics; }
  canvas.addEventListener('pointerdown', (e) => {
    if (!livePointer() || e.button !== 0) return;
    dragFrom = dotAt(e);
    canvas.setPointerCapture(e.pointerId);
    canvas.focus();
    e.preventDefault();
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!livePointer() || dragFrom === null) return;
    const to = dotAt(e);
    if (to[0] === dragFrom[0] && to[1] === dragFrom[1]) return;
    if (run.drag) [run.drag[2], run.drag[3]] = to;
    else run.drag = [dragFrom[0], dragFrom[1], to[0], to[1]];
    dragFrom = to;
    pointerPump(run);
    note('drag');
  });
  const endDrag = () => { dragFrom = null; };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('wheel', (e) => {
    if (!livePointer() || e.deltaY === 0) return;
    e.preventDefault();
    const [x, y] = dotAt(e);
    const steps = (run.wheel ? run.wheel[2] : 0) + (e.deltaY < 0 ? 1 : -1);
    run.wheel = [x, y, steps];
    pointerPump(run);
    note('wheel');
  }, {passive: false});

  // The live view's address: #program/answer/answer/..., kept current.
  function liveAddress(r, answers) {
    const parts = answers.replace(/\n$/, '').split('\n');
    return '#' + [r.program, ...parts].map(encodeURIComponent).join('/');
  }

  // The on-screen RETURN key, for phones.
  $('return').addEventListener('click', () => {
    if (!run || run.ended) return;
    if (run.graphics) send(Uint8Array.of(13));
    else typedInText('\r');
    term.focus();
  });

  // ---- files --------------------------------------------------------------
  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }
  function baseName(path) { return path.slice(path.lastIndexOf('/') + 1) || 'file'; }
  function offerFiles(files) {
    downloads.replaceChildren();
    for (const f of files) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([f.data], {type: 'text/plain'}));
      a.download = baseName(f.path);
      a.textContent = 'Download ' + f.path;
      downloads.appendChild(a);
    }
  }
  // The picture of the run the button names: the PNG the program wrote (in
  // graphics, asked for now), else the last frame it showed.
  function savePicture() {
    const r = run;
    if (!r) return;
    if (!r.ended && r.graphics) {
      r.saveWanted = true;  // answered by "picture", or by "snapshot" if graphics end first
      setFlag(kPictureWanted);
    } else if (r.picture) {
      download(r.program + '.png', new Blob([r.picture], {type: 'image/png'}));
    } else if (r.frames > 0) {
      canvas.toBlob((b) => { if (b) download(r.program + '.png', b); }, 'image/png');
    }
  }
  function updateSave() {
    const r = run;
    saveButton.disabled = !r || (!r.picture && r.frames === 0 && !r.graphics);
    saveButton.textContent = r && !saveButton.disabled ? 'Save picture (' + r.program + '.png)' : 'Save picture';
    saveOutputButton.disabled = !r || r.console.length === 0;
  }
  saveButton.addEventListener('click', savePicture);
  saveOutputButton.addEventListener('click', () => {
    if (run) download(run.program + '-output.txt', new Blob(run.console, {type: 'application/octet-stream'}));
  });

  // Finding text in the scroll-back.
  const findField = $('find');
  function find(forward) {
    const what = findField.value;
    if (what === '') return;
    const found = forward ? search.findNext(what) : search.findPrevious(what);
    note(found ? 'found' : 'not found');
  }
  findField.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      find(!e.shiftKey);
    }
  });
  $('find-next').addEventListener('click', () => find(true));
  $('find-previous').addEventListener('click', () => find(false));

  // ---- a run --------------------------------------------------------------
  function onMessage(r, m) {
    if (r !== run || r.ended) return;
    switch (m.type) {
      case 'out': {
        r.console.push(m.data);
        r.output[m.fd].push(m.data);
        const n = m.data.length, words = r.words;
        // The program may write on while the terminal holds little: the
        // count of what it has shown releases it (web_stdio.js).
        term.write(r.screen(m.data), () => {
          r.shownBytes += n;
          Atomics.add(words, 3, n);
          Atomics.notify(words, 3);
        });
        if (r.console.length === 1) updateSave();
        break;
      }
      case 'waiting':
        r.waiting = true;
        note('waiting');
        if (r.preset.length > 0 && !r.graphics) {
          typedInText(r.preset.shift() + '\r');
        }
        break;
      case 'graphics':
        r.graphics = m.on;
        monitorShape = m.monitor;
        if (m.on) showMonitor(true);
        else layout();
        updateSave();
        note(m.on ? 'graphics' : 'text');
        break;
      case 'frame':
        showFrame(m.width, m.height, m.rgb);
        if (r.frames++ === 0) {
          describePicture(r);
          updateSave();
        }
        // When the worker took the last input before the frame and sent
        // the frame, on this page's clock: for the benchmark.
        note('frame', {inputAt: m.inputAt, sentAt: m.sentAt});
        break;
      case 'picture':
      case 'snapshot':
        r.picture = m.png;
        updateSave();
        if (r.saveWanted) download(r.program + '.png', new Blob([m.png], {type: 'image/png'}));
        r.saveWanted = false;
        note(m.type);
        break;
      case 'readout':
        r.readout = m.text;
        setStatus(m.text !== '' ? m.text : r.program.toUpperCase() + ' is running.');
        if (m.text !== '') canvas.setAttribute('aria-label', r.program.toUpperCase() + '\'s picture, ' + m.text);
        if (m.answers !== '') {
          r.address = liveAddress(r, m.answers);
          history.replaceState(null, '', location.pathname + location.search + r.address);
        }
        note('readout');
        break;
      case 'exit':
        if (m.status < 0) term.write(r.program + ': the run failed: ' + m.reason + '\r\n');
        offerFiles(m.files);
        finish(m.status, m.status === 0 ? 'ended' : m.status > 0 ? 'ended with status ' + m.status : 'failed');
        break;
    }
  }
  function finish(status, how) {
    if (!run || run.ended) return;
    const focusWasIn = inProgramArea(document.activeElement);
    run.ended = true;
    run.status = status;
    run.graphics = false;
    run.worker.terminate();
    runButton.disabled = false;
    stopButton.disabled = true;
    updateSave();
    setStatus(run.program.toUpperCase() + ' ' + how + '.');
    document.title = 'Terralog map tools';
    if (focusWasIn && document.activeElement !== term.textarea) runButton.focus();
    note('exit');
  }
  function stop(how) { finish(null, how); }

  async function start(preset) {
    if (run && !run.ended) stop('stopped');
    await worldMap.catch((e) => term.write('page: cannot load the world map: ' + e.message + '\r\n'));
    const program = programChoice.value;
    const live = !liveChoice.disabled && liveChoice.checked;
    const input = new SharedArrayBuffer(64 + kRing);
    const env = {TERRALOG_ASPECT: shapeSetting()};
    if (kDrawing[program]) env.TERRALOG_SNAPSHOT = kSnapshot;
    const files = Array.from(maps, ([name, data]) => ({name: name, data: data}));
    const r = {
      program: program, live: live, worker: new Worker('worker.js'),
      words: new Int32Array(input, 0, 16), ring: new Uint8Array(input, 64),
      drag: null, wheel: null, pointerTimer: 0, readout: '', address: null,
      pending: [], pendingAt: 0, pumping: false, preset: preset || [], answers: [],
      line: '', graphics: false, waiting: false, ended: false, status: null, saveWanted: false,
      picture: null, console: [], output: {1: [], 2: []}, frames: 0, shownBytes: 0,
      screen: z100Screen(),
    };
    run = r;
    r.worker.onmessage = (e) => onMessage(r, e.data);
    r.worker.onerror = (e) => {
      if (r !== run) return;
      term.write(program + ': the run failed: ' + (e.message || 'the program could not be loaded') + '\r\n');
      finish(-1, 'failed');
    };
    downloads.replaceChildren();
    events.length = 0;
    showMonitor(false);
    context.clearRect(0, 0, canvas.width, canvas.height);
    canvas.setAttribute('aria-label', 'No picture yet');
    canvas.textContent = 'No picture yet';
    term.reset();
    runButton.disabled = true;
    stopButton.disabled = false;
    updateSave();
    setStatus(program.toUpperCase() + (live ? ' live' : '') + ' is running.');
    document.title = program.toUpperCase() + ' - Terralog map tools';
    note('start');
    r.worker.postMessage({program: program, args: live ? ['--live'] : [], input: input, env: env, files: files,
                         timeOrigin: performance.timeOrigin});
    term.focus();
  }
  runButton.addEventListener('click', () => start());
  stopButton.addEventListener('click', () => stop('stopped'));

  // An address that presets a run: ?program=orbview&answers=2,38,15,3000,world.tlg;
  // or a live view: #orbview/2/38/15/3000/world.tlg.
  function presetFromAddress() {
    const hash = location.hash.slice(1).split('/').map((p) => {
      try { return decodeURIComponent(p); } catch { return null; }
    });
    if (hash.length > 1 && kLive[hash[0]] && !hash.includes(null))
      return {program: hash[0], live: true, answers: hash.slice(1)};
    const query = new URLSearchParams(location.search);
    const program = (query.get('program') || '').toLowerCase();
    if (!kPrograms.includes(program)) return null;
    const answers = query.get('answers');
    return {program: program, live: false, answers: answers === null || answers === '' ? [] : answers.split(',')};
  }
  const ready = isolated.then((ok) => {
    const preset = ok ? presetFromAddress() : null;
    if (!preset) return;
    programChoice.value = preset.program;
    offerLive();
    liveChoice.checked = preset.live;
    return start(preset.answers);
  });

  layout();

  function joined(chunks) {
    const n = chunks.reduce((s, c) => s + c.length, 0);
    const out = new Uint8Array(n);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }
  async function digest(chunks) {
    const d = new Uint8Array(await crypto.subtle.digest('SHA-256', joined(chunks)));
    return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  window.terralog = {
    events: events,
    ready: Promise.all([worldMap, ready]),
    get isolated() { return self.crossOriginIsolated; },
    get running() { return !!run && !run.ended; },
    get graphics() { return !!run && !run.ended && run.graphics; },
    get waiting() { return !!run && !run.ended && run.waiting; },
    get status() { return run ? run.status : null; },
    get frames() { return run ? run.frames : 0; },
    get shownBytes() { return run ? run.shownBytes : 0; },
    get copied() { return copied; },
    get readout() { return run ? run.readout : ''; },
    get columns() { return term.cols; },
    output(fd) { return run ? Array.from(joined(run.output[fd])) : []; },
    outputLength(fd) { return run ? run.output[fd].reduce((s, c) => s + c.length, 0) : 0; },
    outputDigest(fd) { return digest(run ? run.output[fd] : []); },
    paste(text) { term.paste(text); },
    select(row, count) { term.selectLines(row, row + count - 1); },
    // Resolves when the terminal has taken in everything written to it.
    shown() { return new Promise((ok) => term.write('', ok)); },
    // The last n lines down to the last that is not empty.
    lastLines(n) {
      const b = term.buffer.active, lines = [];
      let i = b.length - 1;
      while (i >= 0 && b.getLine(i).translateToString(true) === '') i--;
      for (; i >= 0 && lines.length < n; i--) lines.unshift(b.getLine(i).translateToString(true));
      return lines;
    },
    terminalText() {
      const b = term.buffer.active, lines = [];
      for (let i = 0; i < b.length; i++) {
        const l = b.getLine(i);
        const text = l.translateToString(true);
        if (l.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
        else lines.push(text);
      }
      while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
      return lines.join('\n');
    },
    // The attributes of the terminal's cell at (row, col) of the screen.
    cell(row, col) {
      const b = term.buffer.active, line = b.getLine(b.viewportY + row), c = line && line.getCell(col);
      return c ? {chars: c.getChars(), fg: c.getFgColor(), bg: c.getBgColor(),
                  fgMode: c.isFgPalette() ? 'palette' : c.isFgDefault() ? 'default' : 'rgb'} : null;
    },
  };
})();
