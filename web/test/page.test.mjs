// The page of the web edition as people use it, in a real headless
// Chromium: nothing a program writes is lost or mislabelled, the page runs
// from a plain static host and offline, on a phone, and by keyboard alone.
// Skipped (with the reason) when there is no Chromium, no built site or no
// native build.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {allowDownloads, answer, canvasRgb, downloadedFile, drawn, findChromium, nativeBin, openBrowser, openPage,
        site, startProgram, top, until} from './browser.mjs';
import {decodePng, haveNative, pictureDifference, runNative, worldMap} from './native.mjs';

const missing = !findChromium() ? 'no Chromium on PATH (or TERRALOG_CHROMIUM)'
  : !existsSync(join(site, 'index.html')) ? `no site in ${site} (scripts/web --build)`
  : !haveNative() ? `no native programs in ${nativeBin}` : null;

const kOrbview = ['2', '38', '15', '3000', 'world.tlg'];
const kBoxmap = ['1', 'world.tlg', '72', '34', '40', '-12'];
const ended = () => !terralog.running;

if (missing) test('web page', {skip: `browser tests skipped: ${missing}`}, () => {});
else describe('web page', () => {
  let b, scratch;
  before(async () => {
    b = await openBrowser();
    scratch = mkdtempSync(join(tmpdir(), 'terralog-page-'));
  });
  after(async () => {
    await b?.close();
    if (scratch) rmSync(scratch, {recursive: true, force: true});
  });
  const downloaded = (name) => downloadedFile(scratch, name);
  async function finished(page) {
    await until(page, ended, 'the end of the run');
    return page.evaluate(() => terralog.status);
  }
  // The world map `copies` times over, as a map file of the scratch folder.
  function bigMap(name, copies) {
    const path = join(scratch, name);
    const world = readFileSync(worldMap);
    writeFileSync(path, Buffer.concat(Array(copies).fill(world)));
    return path;
  }
  async function openMap(page, path) {
    const count = await page.evaluate(() => terralog.events.filter((e) => e.type === 'map').length);
    await (await page.$('#mapfile')).uploadFile(path);
    await until(page, `terralog.events.filter((e) => e.type === 'map').length > ${count}`, 'the map file opened');
  }

  test('a listing far larger than the terminal holds arrives whole and in order', async () => {
    const map = bigMap('big.tlg', 25);
    const native = spawnSync(join(nativeBin, 'geolist'), [], {cwd: scratch, input: 'big.tlg\n', maxBuffer: 1 << 28,
                                                               env: {...process.env, TERRALOG_SCREEN: 'none'}});
    assert.equal(native.status, 0, native.stderr.toString());
    assert.ok(native.stdout.length > 60e6, `a listing of ${native.stdout.length} bytes`);
    const page = await openPage(b);
    await openMap(page, map);
    await startProgram(page, 'geolist');
    await answer(page, ['big.tlg'], {waitAfterLast: false});
    assert.equal(await finished(page), 0);
    await page.evaluate(() => terralog.shown());
    assert.equal(await page.evaluate(() => terralog.shownBytes), native.stdout.length, 'bytes the terminal took in');
    assert.equal(await page.evaluate(() => terralog.outputDigest(1)),
                 createHash('sha256').update(native.stdout).digest('hex'), 'the bytes, in order');
    const last = native.stdout.toString('latin1').trimEnd().split('\n').slice(-3).map((l) => l.trimEnd());
    assert.deepEqual(await page.evaluate(() => terralog.lastLines(3)), last, 'the last lines on the screen');
    await page.close();
  });

  test('the opened maps are read where they are: no copy in the page or the program', async () => {
    const size = 200e6;
    const map = bigMap('huge.tlg', Math.ceil(size / 708978));
    const page = await openPage(b);
    await openMap(page, map);
    await startProgram(page, 'geolist');
    await answer(page, ['huge.tlg'], {waitAfterLast: false});
    await until(page, () => terralog.shownBytes > 1e6, 'the listing under way');
    const [worker] = page.workers();
    for (const [where, session] of [['page', await page.createCDPSession()], ['worker', worker.client]]) {
      // (The worker runs the program without a break: its heap is what it holds.)
      if (where === 'page') await session.send('HeapProfiler.collectGarbage');
      const heap = await session.send('Runtime.getHeapUsage');
      const held = heap.usedSize + (heap.backingStorageSize ?? 0);
      assert.ok(held < size / 4, `the ${where} holds ${Math.round(held / 1e6)} MB for a map of ${size / 1e6} MB`);
    }
    await page.click('#stop');
    await page.close();
  });

  test('Save picture offers only the picture of the run it names', async () => {
    const page = await allowDownloads(await openPage(b), scratch);
    await drawn(page, 'orbview', kOrbview);
    await page.keyboard.press('Enter');
    assert.equal(await finished(page), 0);
    // A run that draws nothing has no picture to save.
    await startProgram(page, 'geolist');
    assert.ok(await page.$eval('#save', (e) => e.disabled), 'Save picture while GEOLIST runs');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await finished(page), null);
    assert.ok(await page.$eval('#save', (e) => e.disabled), 'Save picture after GEOLIST');
    // Stopped in graphics: the picture is the one it showed.
    const native = runNative('boxmap', kBoxmap);
    await drawn(page, 'boxmap', kBoxmap);
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await finished(page), null);
    assert.ok(await page.$eval('#monitor', (e) => !e.hidden), 'the picture stays after the run');
    await page.click('#save');
    assert.equal(pictureDifference(decodePng(await downloaded('boxmap.png')), decodePng(native.png)), null,
                 'boxmap.png after Ctrl-C in graphics');
    await page.close();
  });

  for (const [where, name] of [['an absolute path', '/tmp/r.txt'], ['the parent folder', '../r.txt']]) {
    test(`GEOTALLY's print file in ${where} is offered`, async () => {
      const native = runNative('geotally', ['world.tlg', 'r.txt'], {keep: ['r.txt']});
      const page = await allowDownloads(await openPage(b), scratch);
      await startProgram(page, 'geotally');
      await answer(page, ['world.tlg', name], {waitAfterLast: false});
      assert.equal(await finished(page), 0);
      const links = await page.$$eval('#downloads a', (as) => as.map((a) => a.textContent));
      assert.deepEqual(links, [`Download ${name}`]);
      await page.click('#downloads a');
      assert.ok((await downloaded('r.txt')).equals(native.files['r.txt']), 'the print file');
      await page.close();
    });
  }

  test('a pasted line of 100 kB reaches the program whole, with its newline', async () => {
    const line = 'w'.repeat(100000) + 'x.tlg';
    const native = runNative('geolist', [line]);
    const page = await openPage(b);
    await startProgram(page, 'geolist');
    await page.evaluate((text) => terralog.paste(text + '\r'), line);
    assert.equal(await finished(page), native.status);
    // (The report goes on with the folders searched, which differ.)
    const report = Buffer.from(await page.evaluate(() => terralog.output(2))).toString();
    assert.equal(report.split(' (')[0], native.stderr.toString().split(' (')[0]);
    await page.close();
  });

  test('keyboard alone: Tab reaches every control, runs, and leaves the terminal and the picture', async () => {
    const page = await openPage(b);
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      return e.id || (e.name ? `${e.name}:${e.value}` : e.closest('#console') ? 'terminal' : e.tagName);
    });
    const order = [];
    await page.evaluate(() => document.activeElement.blur());
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    for (const id of ['program', 'live', 'run', 'open', 'shape:square', 'find'])
      assert.ok(order.includes(id), `${id} in the Tab order ${order}`);
    // A real button opens the file chooser.
    await page.focus('#open');
    const choosing = page.waitForFileChooser({timeout: 5000});
    await page.evaluate(() => 0);  // the browser now watches for the chooser
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    assert.ok(chooser.isMultiple(), 'several map files at once');
    await chooser.cancel();
    // Choose ORBVIEW and run it, from the keyboard.
    await page.focus('#program');
    await page.keyboard.press('End');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'live');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'run');
    await page.keyboard.press('Enter');
    await until(page, () => terralog.waiting, 'the first question');
    assert.equal(await focused(), 'terminal');
    await answer(page, kOrbview, {waitAfterLast: false});
    await until(page, () => terralog.graphics && terralog.waiting && terralog.frames > 0, 'the picture');
    assert.match(await page.$eval('#screen', (e) => e.getAttribute('aria-label')), /ORBVIEW.*38, 15, 3000, world\.tlg/);
    // Shift+Tab leaves the picture; Save is reached and works; Stop stops.
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.notEqual(await focused(), 'terminal');
    assert.ok(await page.evaluate(() => terralog.running && terralog.graphics), 'the program still waits');
    await page.focus('#stop');
    await page.keyboard.press('Enter');
    assert.equal(await finished(page), null, 'Enter on Stop stops the run');
    assert.match(await page.$eval('#status', (e) => e.textContent), /stopped/);
    // After the run, Tab leaves the terminal too.
    await page.evaluate(() => document.querySelector('#console textarea').focus());
    await page.keyboard.press('Tab');
    assert.notEqual(await focused(), 'terminal');
    assert.equal(await page.$eval('#status', (e) => e.getAttribute('aria-live')), 'polite');
    assert.ok(await page.$('#console .xterm-accessibility'), 'the terminal\'s screen-reader mode');
    await page.close();
  });

  test('Ctrl-C copies a selection instead of stopping the program', async () => {
    const context = b.browser.defaultBrowserContext();
    await context.overridePermissions(b.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const page = await openPage(b);
    await startProgram(page, 'geolist');
    await page.evaluate(() => terralog.select(0, 1));
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await until(page, () => terralog.copied !== null, 'the copy');
    assert.ok(await page.evaluate(() => terralog.running), 'the program runs on');
    const first = await page.evaluate(() => terralog.terminalText().split('\n')[0]);
    assert.equal((await page.evaluate(() => navigator.clipboard.readText())).trimEnd(), first);
    await page.click('#stop');
    await page.close();
  });

  test('Z-100 screen codes are obeyed in the terminal and kept in the output', async () => {
    for (const display of ['3', '4']) {
      const answers = [display, ...kOrbview.slice(1)];
      const native = runNative('orbview', answers);
      const page = await openPage(b);
      await drawn(page, 'orbview', answers);
      await page.focus('#screen');
      await page.keyboard.press('Enter');
      assert.equal(await finished(page), 0);
      assert.ok(Buffer.from(await page.evaluate(() => terralog.output(1))).equals(native.stdout), 'the bytes written');
      assert.ok(native.stdout.includes('\x1bx5'), 'the program hides the cursor the Z-100 way');
      const text = await page.evaluate(() => terralog.shown().then(() => terralog.terminalText()));
      assert.doesNotMatch(text, /x5|570|m70|\x1b/, `display ${display}`);
      await page.close();
    }
  });

  test('a plain static server: the service worker isolates the page, which runs, then offline', async () => {
    const plain = await openBrowser({isolation: false});
    try {
      const page = await plain.browser.newPage();
      await page.goto(plain.url);
      await until(page, () => window.terralog && terralog.isolated, 'the page isolated by its service worker', 30000);
      await page.evaluate(() => terralog.ready);
      const native = runNative('geotally', ['world.tlg', '']);
      await startProgram(page, 'geotally');
      await answer(page, ['world.tlg', ''], {waitAfterLast: false});
      assert.equal(await finished(page), native.status);
      assert.ok(Buffer.from(await page.evaluate(() => terralog.output(1))).equals(native.stdout), 'the report');
      // The server gone, the page opens and runs from the cache.
      plain.server.closeAllConnections();
      await new Promise((ok) => plain.server.close(ok));
      await assert.rejects(fetch(plain.url), 'the server is gone');
      assert.ok((await page.goto(plain.url)).fromServiceWorker());
      await until(page, () => window.terralog && terralog.isolated, 'the page offline', 30000)
        .catch(async (e) => { throw new Error(e.message + await page.$eval('#status', (s) => s.textContent)); });
      await page.evaluate(() => terralog.ready);
      await startProgram(page, 'geotally');
      await answer(page, ['world.tlg', ''], {waitAfterLast: false});
      assert.equal(await finished(page), native.status);
      const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
      assert.ok(manifest.icons.some((i) => i.sizes === '512x512'), 'an installable icon');
      await page.close();
    } finally {
      await plain.close();
    }
    // A file opened from disk cannot work: the reader is told why.
    const page = await b.browser.newPage();
    await page.goto('file://' + join(site, 'index.html'));
    await until(page, () => /from disk/.test(document.getElementById('status').textContent), 'the message');
    assert.ok(await page.$eval('#run', (e) => e.disabled));
    await page.close();
  });

  test('a phone: picture above the terminal, 80 columns, nothing wider than the screen, RETURN', async () => {
    const page = await openPage(b);
    await page.setViewport({width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3});
    await page.reload();
    await page.evaluate(() => terralog.ready);
    await drawn(page, 'orbview', kOrbview);
    const layout = await page.evaluate(() => {
      const box = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return {top: r.top, bottom: r.bottom, width: r.width};
      };
      return {columns: terralog.columns, page: document.documentElement.scrollWidth, width: innerWidth,
              picture: box('screen'), console: box('console'), enter: box('return')};
    });
    assert.equal(layout.columns, 80);
    assert.ok(layout.page <= layout.width, `page ${layout.page} px wide on a screen of ${layout.width}`);
    assert.ok(layout.picture.bottom <= layout.console.top + 1, `the picture above the terminal: ${JSON.stringify(layout)}`);
    assert.ok(layout.picture.width <= layout.width && layout.picture.width > 300, `picture ${layout.picture.width} px`);
    assert.ok(layout.enter.width > 0, 'an on-screen RETURN key');
    await page.tap('#return');
    assert.equal(await finished(page), 0, 'RETURN ends the wait in graphics');
    await page.close();
  });

  test('800 x 600: the whole picture at one dot a pixel, the terminal at 80 columns', async () => {
    const page = await openPage(b);
    await page.setViewport({width: 800, height: 600});
    await drawn(page, 'orbview', kOrbview);
    const shown = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return {w: c.clientWidth, h: c.clientHeight, sharp: c.classList.contains('sharp'), columns: terralog.columns};
    });
    assert.deepEqual(shown, {w: 640, h: 350, sharp: true, columns: 80});
    await page.close();
  });

  test('Save output, find in the scroll-back, a visual bell', async () => {
    const page = await allowDownloads(await openPage(b), scratch);
    await drawn(page, 'orbview', kOrbview);
    await until(page, () => terralog.events.some((e) => e.type === 'bell'), 'the bell after the drawing');
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    assert.equal(await finished(page), 0);
    await page.click('#save-output');
    const output = await page.evaluate(() => [...terralog.output(1)]);
    assert.ok((await downloaded('orbview-output.txt')).equals(Buffer.from(output)), 'the console\'s bytes');
    await page.type('#find', 'satellite altitude');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => terralog.events.at(-1).type), 'found');
    await page.close();
  });

  test('several maps dropped at once, with a warning for a name cut short', async () => {
    const page = await openPage(b);
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(12)], 'a.tlg'));
      dt.items.add(new File([new Uint8Array(12)], 'a-rather-long-map.tlg'));
      document.querySelector('main').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    });
    assert.equal(await page.$eval('#maps', (e) => e.textContent), 'Map files: world.tlg, a.tlg, a-rather-long-map.tlg');
    assert.match(await page.$eval('#notice', (e) => e.textContent), /a-rather-long-map\.tlg.*GEOLIST keeps 14.*BOXMAP keeps 16/);
    assert.doesNotMatch(await page.$eval('#notice', (e) => e.textContent), /ORBVIEW/);
    await page.close();
  });

  test('an address that presets a run draws its picture', async () => {
    const native = runNative('boxmap', kBoxmap);
    const page = await b.browser.newPage();
    await page.goto(`${b.url}?program=boxmap&answers=${kBoxmap.join(',')}`);
    await until(page, () => terralog.graphics && terralog.waiting && terralog.frames > 0, 'the picture');
    await page.focus('#screen');
    await page.keyboard.press('Enter');
    assert.equal(await finished(page), 0);
    assert.equal(pictureDifference(await canvasRgb(page), decodePng(native.png)), null);
    await page.close();
  });

  // The live view's address once no frame has come for a while: the moves
  // asked for are all drawn.
  async function settled(page) {
    let last = -1;
    for (;;) {
      const n = await page.evaluate(() => terralog.events.filter((e) => e.type === 'readout').length);
      if (n === last) return page.evaluate(() => location.hash);
      last = n;
      await new Promise((ok) => setTimeout(ok, 400));
    }
  }

  describe('the live view', () => {
    // The answers the address holds, as the dialogue's.
    const answersOf = (hash) => hash.slice(1).split('/').slice(1).map(decodeURIComponent);
    async function frameIsNative(page, what) {
      const hash = await page.evaluate(() => location.hash);
      const native = runNative(hash.slice(1).split('/')[0], answersOf(hash));
      assert.equal(native.status, 0, native.stderr.toString());
      assert.equal(pictureDifference(await canvasRgb(page), decodePng(native.png)), null, `${what} (${hash})`);
      return hash;
    }
    async function moved(page, before, act) {
      await act();
      await until(page, `location.hash !== ${JSON.stringify(before)}`, 'the view to move', 20000);
      return page.evaluate(() => location.hash);
    }
    let page, box;
    before(async () => {
      page = await b.browser.newPage();
      await page.goto(`${b.url}#orbview/2/38/15/3000/world.tlg`);
      await page.evaluate(() => terralog.ready);
      await until(page, () => terralog.graphics && terralog.readout !== '', 'the first frame');
      box = await page.$eval('#screen', (c) => {
        const r = c.getBoundingClientRect();
        return {x: r.left, y: r.top, w: r.width, h: r.height};
      });
    });
    after(() => page?.close());

    test('an address starts its view, read out in the status line', async () => {
      assert.equal(await frameIsNative(page, 'the first frame'), '#orbview/2/38/15/3000/world.tlg');
      assert.equal(await page.$eval('#status', (e) => e.textContent), 'orbview: 38.0 N 15.0 E 3000 nm, display 2');
      assert.ok(await page.$eval('#live', (e) => e.checked), 'Live is chosen');
    });

    for (const [what, keys, expect] of [
      ['Right moves east', ['ArrowRight'], /^#orbview\/2\/38\/26\.6\/3000\//],
      ['Ctrl+Up a bigger step north', ['Control', 'ArrowUp'], /^#orbview\/2\/\d+(\.\d)?\/26\.6\//],
      ['+ comes closer', ['+'], /\/2400\/world\.tlg$/],
      ['3 switches the display', ['3'], /^#orbview\/3\//],
    ]) {
      test(`keys: ${what}, the frame the plain run's`, async () => {
        const before = await page.evaluate(() => location.hash);
        const hash = await moved(page, before, async () => {
          await page.focus('#screen');
          for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
          await page.keyboard.press(keys.at(-1));
          for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
        });
        assert.match(hash, expect);
        await frameIsNative(page, what);
      });
    }

    test('Home goes back; a drag moves the point under the pointer, the wheel the altitude', async () => {
      const start = await moved(page, await page.evaluate(() => location.hash), async () => {
        await page.focus('#screen');
        await page.keyboard.press('Home');
      });
      assert.equal(start, '#orbview/2/38/15/3000/world.tlg', 'the first frame\'s answers');
      const [d, lat, lon] = answersOf(start).map(Number);
      await moved(page, start, async () => {
        await page.mouse.move(box.x + box.w / 2, box.y + box.h / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.w / 2 + box.w / 10, box.y + box.h / 2 + box.h / 10, {steps: 4});
        await page.mouse.up();
      });
      const dragged = await settled(page);
      const after = answersOf(dragged).map(Number);
      assert.equal(after[0], d);
      assert.ok(after[2] < lon && after[1] > lat, `dragged right and down: ${start} to ${dragged}`);
      const altitude = after[3];
      await moved(page, dragged, () => page.mouse.wheel({deltaY: -100}));
      const wheeled = await settled(page);
      assert.ok(Number(answersOf(wheeled)[3]) < altitude, `the wheel up: ${dragged} to ${wheeled}`);
      await frameIsNative(page, 'after the drag and the wheel');
    });

    test('q ends the run and tells the plain run of the last frame', async () => {
      const answers = answersOf(await page.evaluate(() => location.hash));
      await page.focus('#screen');
      await page.keyboard.press('q');
      assert.equal(await finished(page), 0);
      const told = Buffer.from(await page.evaluate(() => terralog.output(2))).toString();
      assert.ok(told.includes(`printf '${answers.join('\\n')}\\n' | orbview`), told);
    });
  });

  test('the live box: an address starts it, a key and a drag pan it, every frame the plain run\'s', async () => {
    const answersOf = (hash) => hash.slice(1).split('/').slice(1).map(decodeURIComponent);
    const page = await b.browser.newPage();
    await page.goto(`${b.url}#boxmap/2/world.tlg/72/34/40/-12`);
    await page.evaluate(() => terralog.ready);
    await until(page, () => terralog.graphics && terralog.readout !== '', 'the first frame');
    const hashes = [await page.evaluate(() => location.hash)];
    await page.focus('#screen');
    await page.keyboard.press('ArrowRight');
    await until(page, `location.hash !== ${JSON.stringify(hashes[0])}`, 'the box to pan');
    hashes.push(await settled(page));
    const box = await page.$eval('#screen', (c) => {
      const r = c.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    });
    await page.mouse.move(box.x + box.w / 2, box.y + box.h / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.w / 2 - box.w / 8, box.y + box.h / 2, {steps: 3});
    await page.mouse.up();
    await until(page, `location.hash !== ${JSON.stringify(hashes[1])}`, 'the drag to pan');
    hashes.push(await settled(page));
    const [first, keyed, dragged] = hashes.map((h) => answersOf(h));
    assert.deepEqual(first, ['2', 'world.tlg', '72', '34', '40', '-12']);
    assert.ok(Number(keyed[4]) > 40 && Number(keyed[5]) > -12, `Right pans east: ${hashes[1]}`);
    assert.ok(Number(dragged[4]) > Number(keyed[4]), `a drag to the left pans east: ${hashes[2]}`);
    const native = runNative('boxmap', dragged);
    assert.equal(pictureDifference(await canvasRgb(page), decodePng(native.png)), null, hashes[2]);
    await page.keyboard.press('Escape');
    assert.equal(await finished(page), 0);
    await page.close();
  });

  test('scripts/web and the server take every port from 0 to 65535', () => {
    for (const port of ['65536', '8o80', '-1']) {
      const r = spawnSync(join(top, 'scripts', 'web'), [port], {encoding: 'utf8'});
      assert.equal(r.status, 2, `scripts/web ${port}: ${r.stderr}`);
      assert.match(r.stderr, /usage/);
    }
    const r = spawnSync(process.execPath, [join(top, 'web', 'serve.mjs'), site, '18765'],
                        {encoding: 'utf8', timeout: 3000, killSignal: 'SIGTERM'});
    // Serving, or (the port taken by another program) failing to listen: no usage error.
    assert.match(r.stdout + r.stderr, /at http:\/\/127\.0\.0\.1:18765\/|cannot listen on 127\.0\.0\.1:18765/);
    assert.notEqual(r.status, 2);
  });
});
