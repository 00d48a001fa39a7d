// The page of the web edition: runs one of the four programs at a time in a
// Web Worker (worker.js, web/web_stdio.js), its console in the terminal pane,
// the emulated monitor on the canvas beside it while the program is in
// graphics.
//
// The terminal works as a terminal does in its usual mode while the program
// is in text: what is typed is echoed and edited here (Backspace, Ctrl-U)
// and the line goes to the program at Enter; Ctrl-D ends the input, Ctrl-C
// stops the program. While the program is in graphics every key goes to it
// at once, as the display driver's keyboard reads it, but for F12, which
// saves the picture as in the window view.
//
// window.terralog tells the state of the run, for the tests.
(function () {
  'use strict';

  const kRing = 1 << 16;  // bytes of typed input the page holds for the program
  const kEnd = 1, kPictureWanted = 2;
  const kDrawing = {boxmap: true, orbview: true};
  const kSnapshot = '/tmp/snapshot.png';

  const $ = (id) => document.getElementById(id);
  const programChoice = $('program'), runButton = $('run'), stopButton = $('stop');
  const saveButton = $('save'), statusLine = $('status'), downloads = $('downloads');
  const monitorPane = $('monitor'), canvas = $('screen');
  const context = canvas.getContext('2d');

  const term = new Terminal({convertEol: true, cursorBlink: true, scrollback: 10000, fontSize: 14});
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open($('terminal'));
  fit.fit();
  window.addEventListener('resize', () => { fit.fit(); layoutCanvas(); });

  // Map files put into the program's working directory: the shipped world
  // map, then those the user opened (a later one of the same name wins).
  const maps = new Map();
  const worldMap = fetch('world.tlg').then((r) => {
    if (!r.ok) throw new Error('world.tlg: ' + r.status);
    return r.arrayBuffer();
  }).then((b) => { maps.set('world.tlg', new Uint8Array(b)); });

  let run = null;           // the program running or last run
  let lastPicture = null;   // the last snapshot's PNG bytes
  let pictureName = 'picture.png';
  let monitorShape = false; // the picture in the monitor's 4:3 shape
  const events = [];        // {type, t}: what happened when, for the tests

  function note(type) { events.push({type: type, t: performance.now()}); }
  function setStatus(text) { statusLine.textContent = text; }

  // ---- input to the program -------------------------------------------------
  function send(bytes) {
    if (!run || run.ended) return;
    let put = Atomics.load(run.words, 0);
    const taken = Atomics.load(run.words, 1);
    for (const b of bytes) {
      if (put - taken >= kRing) break;  // the program is not reading: the rest is dropped
      run.ring[put % kRing] = b;
      put++;
    }
    Atomics.store(run.words, 0, put);
    Atomics.notify(run.words, 0);
    run.waiting = false;
    note('input');
  }
  function setFlag(flag) {
    Atomics.or(run.words, 2, flag);
    Atomics.notify(run.words, 0);
  }
  const utf8 = new TextEncoder();

  // Text mode: the terminal's own line editing.
  function typedInText(data) {
    for (const ch of data) {
      if (ch === '\r' || ch === '\n') {
        term.write('\r\n');
        send(utf8.encode(run.line + '\n'));
        run.line = '';
      } else if (ch === '\x7f' || ch === '\b') {
        if (run.line.length > 0) {
          run.line = Array.from(run.line).slice(0, -1).join('');
          term.write('\b \b');
        }
      } else if (ch === '\x15') {  // Ctrl-U
        term.write('\b \b'.repeat(Array.from(run.line).length));
        run.line = '';
      } else if (ch === '\x04') {  // Ctrl-D
        if (run.line === '') setFlag(kEnd);
        else send(utf8.encode(run.line));
        run.line = '';
      } else if (ch === '\x03') {  // Ctrl-C
        term.write('^C\r\n');
        stop('stopped');
      } else if (ch >= ' ' || ch === '\t') {
        run.line += ch;
        term.write(ch);
      }
    }
  }
  term.onData((data) => {
    if (!run || run.ended || run.graphics) return;
    // An escape sequence (a cursor key) is no text to edit.
    typedInText(data.replace(/\x1b(\[[0-9;]*[@-~]|O.)?/g, ''));
  });
  term.attachCustomKeyEventHandler(() => !(run && !run.ended && run.graphics));

  // Graphics: keys as the console reads them: a byte, or 0 and a second code.
  const kExtended = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133,
  };
  const kPlain = {Enter: 13, Backspace: 8, Escape: 27, Tab: 9};
  function keyBytes(e) {
    if (e.key in kExtended) return [0, kExtended[e.key]];
    if (e.key in kPlain) return [kPlain[e.key]];
    if (e.ctrlKey && /^[a-z]$/i.test(e.key)) return [e.key.toLowerCase().charCodeAt(0) - 96];
    const cp = e.key.length <= 2 ? e.key.codePointAt(0) : -1;
    if (Array.from(e.key).length === 1 && cp < 0x100) return [cp];
    return null;
  }
  document.addEventListener('keydown', (e) => {
    if (!run || run.ended || !run.graphics || e.altKey || e.metaKey) return;
    if (e.ctrlKey && e.key.toLowerCase() === 'c') {
      stop('stopped');
    } else if (e.key === 'F12') {  // as in the window view: the picture is saved
      if (!e.repeat) saveButton.click();
    } else {
      const bytes = keyBytes(e);
      if (bytes === null) return;
      send(bytes);
    }
    e.preventDefault();
    e.stopPropagation();
  }, true);

  // ---- the monitor ------------------------------------------------------------
  function layoutCanvas() {
    const box = monitorPane.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    let w, h;
    if (monitorShape) {
      h = Math.min(box.height, box.width * 3 / 4);
      w = h * 4 / 3;
    } else {
      // Sharp: a whole number of screen pixels a dot where the pane has room.
      const ratio = window.devicePixelRatio || 1;
      let s = Math.min(box.width / canvas.width, box.height / canvas.height);
      if (s * ratio >= 1) s = Math.floor(s * ratio) / ratio;
      w = canvas.width * s;
      h = canvas.height * s;
    }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  }
  function showFrame(width, height, rgb) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layoutCanvas();
    }
    const image = context.createImageData(width, height);
    const px = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      px[j] = rgb[i];
      px[j + 1] = rgb[i + 1];
      px[j + 2] = rgb[i + 2];
      px[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }
  function setGraphics(on) {
    monitorPane.hidden = !on;
    if (on) layoutCanvas();
    fit.fit();
  }
  for (const radio of document.querySelectorAll('input[name=shape]')) {
    radio.addEventListener('change', () => {
      monitorShape = radio.value === 'monitor' && radio.checked;
      layoutCanvas();
    });
  }
  function shapeSetting() { return document.querySelector('input[name=shape]:checked').value; }

  // ---- files ------------------------------------------------------------------
  function download(name, bytes, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: type}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }
  $('mapfile').addEventListener('change', async (e) => {
    for (const f of e.target.files) maps.set(f.name, new Uint8Array(await f.arrayBuffer()));
    $('maps').replaceChildren('Map files: ', ...Array.from(maps.keys()).flatMap((n, i) => {
      const c = document.createElement('code');
      c.textContent = n;
      return i === 0 ? [c] : [', ', c];
    }));
    e.target.value = '';
    note('map');
  });
  function offerFiles(files) {
    downloads.replaceChildren();
    for (const f of files) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([f.data], {type: 'text/plain'}));
      a.download = f.name;
      a.textContent = 'Download ' + f.name;
      downloads.appendChild(a);
    }
  }
  saveButton.addEventListener('click', () => {
    if (run && !run.ended && run.graphics) {
      run.saveWanted = true;  // answered by "picture", or by "snapshot" if graphics end first
      setFlag(kPictureWanted);
    }
    else if (lastPicture) download(pictureName, lastPicture, 'image/png');
  });

  // ---- a run ------------------------------------------------------------------
  function onMessage(m) {
    const r = this.run;
    if (r !== run || r.ended) return;
    switch (m.type) {
      case 'out':
        r.output[m.fd].push(m.data);
        term.write(m.data);
        break;
      case 'waiting':
        r.waiting = true;
        note('waiting');
        break;
      case 'graphics':
        r.graphics = m.on;
        monitorShape = m.monitor;
        setGraphics(m.on);
        saveButton.disabled = !m.on && lastPicture === null;
        note(m.on ? 'graphics' : 'text');
        break;
      case 'frame':
        showFrame(m.width, m.height, m.rgb);
        r.frames++;
        note('frame');
        break;
      case 'picture':
      case 'snapshot':
        lastPicture = m.png;
        saveButton.disabled = false;
        if (r.saveWanted) download(pictureName, m.png, 'image/png');
        r.saveWanted = false;
        note(m.type);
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
    run.ended = true;
    run.status = status;
    run.worker.terminate();
    setGraphics(false);
    runButton.disabled = false;
    stopButton.disabled = true;
    setStatus(run.program.toUpperCase() + ' ' + how + '.');
    document.title = 'Terralog map tools';
    note('exit');
  }
  function stop(how) { finish(null, how); }

  async function start() {
    if (run && !run.ended) stop('stopped');
    await worldMap.catch((e) => term.write('page: cannot load the world map: ' + e.message + '\r\n'));
    const program = programChoice.value;
    const input = new SharedArrayBuffer(16 + kRing);
    const env = {TERRALOG_ASPECT: shapeSetting()};
    if (kDrawing[program]) env.TERRALOG_SNAPSHOT = kSnapshot;
    const files = Array.from(maps, ([name, data]) => ({name: name, data: data}));
    run = {
      program: program, worker: new Worker('worker.js'),
      words: new Int32Array(input, 0, 4), ring: new Uint8Array(input, 16),
      line: '', graphics: false, waiting: false, ended: false, status: null, saveWanted: false,
      output: {1: [], 2: []}, frames: 0,
    };
    run.worker.run = run;
    run.worker.onmessage = function (e) { onMessage.call(this, e.data); };
    run.worker.onerror = function (e) {
      if (this.run !== run) return;
      term.write(program + ': the run failed: ' + (e.message || 'the program could not be loaded') + '\r\n');
      finish(-1, 'failed');
    };
    pictureName = program + '.png';
    downloads.replaceChildren();
    events.length = 0;
    term.reset();
    runButton.disabled = true;
    stopButton.disabled = false;
    setStatus(program.toUpperCase() + ' is running.');
    document.title = program.toUpperCase() + ' - Terralog map tools';
    note('start');
    run.worker.postMessage({program: program, input: input, env: env, files: files});
    term.focus();
  }
  runButton.addEventListener('click', start);
  stopButton.addEventListener('click', () => stop('stopped'));

  if (!self.crossOriginIsolated) {
    setStatus('This page needs cross-origin isolation (served with Cross-Origin-Opener-Policy: ' +
              'same-origin and Cross-Origin-Embedder-Policy: require-corp): scripts/web serves it so.');
    runButton.disabled = true;
  }

  function joined(chunks) {
    const n = chunks.reduce((s, c) => s + c.length, 0);
    const out = new Uint8Array(n);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }
  window.terralog = {
    events: events,
    ready: worldMap,
    get running() { return !!run && !run.ended; },
    get graphics() { return !!run && !run.ended && run.graphics; },
    get waiting() { return !!run && !run.ended && run.waiting; },
    get status() { return run ? run.status : null; },
    get frames() { return run ? run.frames : 0; },
    output(fd) { return run ? Array.from(joined(run.output[fd])) : []; },
    // Resolves when the terminal has taken in everything written to it.
    shown() { return new Promise((ok) => term.write('', ok)); },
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
  };
})();
