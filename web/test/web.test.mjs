// The web edition in a real headless Chromium: the page's pictures and text
// against the native programs' for the same dialogues. Skipped (with the
// reason) when there is no Chromium, no built site or no native build.
import assert from 'node:assert/strict';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {allowDownloads, answer, canvasRgb, downloadedFile, drawn, findChromium, nativeBin, openBrowser, openPage, site,
        startProgram, until} from './browser.mjs';
import {decodePng, haveNative, pictureDifference, readMapPrefix, runNative} from './native.mjs';

const missing = !findChromium() ? 'no Chromium on PATH (or TERRALOG_CHROMIUM)'
  : !existsSync(join(site, 'index.html')) ? `no site in ${site} (scripts/web --build)`
  : !haveNative() ? `no native programs in ${nativeBin}` : null;

const kOrbview = ['2', '38', '15', '3000', 'world.tlg'];
const kBoxmapWorld = ['1', 'world.tlg', '90', '-90', '180', '-180'];

if (missing) test('web edition', {skip: `browser tests skipped: ${missing}`}, () => {});
else describe('web edition', () => {
  let b, downloadDir;
  before(async () => {
    b = await openBrowser();
    downloadDir = mkdtempSync(join(tmpdir(), 'terralog-downloads-'));
  });
  after(async () => {
    await b?.close();
    if (downloadDir) rmSync(downloadDir, {recursive: true, force: true});
  });

  const pageWithDownloads = async () => allowDownloads(await openPage(b), downloadDir);
  const downloaded = (name) => downloadedFile(downloadDir, name);

  for (const [program, answers] of [['orbview', kOrbview], ['boxmap', kBoxmapWorld]]) {
    test(`${program} display ${answers[0]}: the canvas and Save picture are the native snapshot`, async () => {
      const native = runNative(program, answers);
      assert.equal(native.status, 0, native.stderr.toString());
      const page = await pageWithDownloads();
      await drawn(page, program, answers);
      // The README's picture of the page: TERRALOG_WEB_SCREENSHOT=docs/web/page.png.
      if (program === 'orbview' && process.env.TERRALOG_WEB_SCREENSHOT)
        await page.screenshot({path: process.env.TERRALOG_WEB_SCREENSHOT});
      // While the program waits in graphics: the picture saved is the one shown.
      await page.click('#save');
      assert.equal(pictureDifference(decodePng(await downloaded(`${program}.png`)), await canvasRgb(page)), null,
                   'Save picture in graphics against the canvas');
      // At the return to text: the canvas and the picture saved are the snapshot's.
      await page.focus('#screen');
      await page.keyboard.press('Enter');
      await until(page, () => !terralog.running, 'the end of the run');
      assert.equal(await page.evaluate(() => terralog.status), 0);
      const diff = pictureDifference(await canvasRgb(page), decodePng(native.png));
      if (diff !== null) {
        // The two pictures beside each other where a person can look at them.
        const shown = join(tmpdir(), `terralog-web-${program}-canvas.png`);
        const expected = join(tmpdir(), `terralog-web-${program}-native.png`);
        const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
        writeFileSync(shown, Buffer.from(url.split(',')[1], 'base64'));
        writeFileSync(expected, native.png);
        assert.fail(`the canvas against the native snapshot: ${diff} (${shown}, ${expected})`);
      }
      await page.click('#save');
      assert.ok((await downloaded(`${program}.png`)).equals(native.png), 'Save picture gives the snapshot\'s bytes');
      await page.close();
    });
  }

  test('the monitor shape makes the canvas 4:3, one canvas pixel a dot', async () => {
    const page = await openPage(b);
    await page.click('input[name=shape][value=monitor]');
    await drawn(page, 'boxmap', kBoxmapWorld);
    const shape = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return {w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight};
    });
    assert.deepEqual([shape.w, shape.h], [320, 200]);
    assert.ok(Math.abs(shape.cw / shape.ch - 4 / 3) < 0.01, `shown ${shape.cw} x ${shape.ch}`);
    await page.close();
  });

  test('a key typed in graphics reaches the line editor', async () => {
    const page = await openPage(b);
    await drawn(page, 'orbview', kOrbview);
    await page.evaluate(() => { window.before = document.getElementById('screen').toDataURL(); });
    const same = () => document.getElementById('screen').toDataURL() === window.before;
    await page.keyboard.type('x');
    await until(page, `!(${same})()`, 'the typed key on the screen');
    await page.keyboard.press('Backspace');
    await until(page, same, 'the key taken back');
    await page.keyboard.press('Enter');
    await until(page, () => !terralog.running, 'the end of the run');
    assert.equal(await page.evaluate(() => terralog.status), 0);
    await page.close();
  });

  test('geolist lists a map file the user opened as natively', async () => {
    const small = readMapPrefix(40);
    const native = runNative('geolist', ['small.tlg'], {files: {'small.tlg': small}});
    assert.equal(native.status, 0, native.stderr.toString());
    const dir = mkdtempSync(join(tmpdir(), 'terralog-upload-'));
    try {
      const file = join(dir, 'small.tlg');
      writeFileSync(file, small);
      const page = await openPage(b);
      await (await page.$('#mapfile')).uploadFile(file);
      await until(page, () => terralog.events.some((e) => e.type === 'map'), 'the map file opened');
      await startProgram(page, 'geolist');
      await answer(page, ['small.tlg'], {waitAfterLast: false});
      await until(page, () => !terralog.running, 'the end of the run');
      assert.equal(await page.evaluate(() => terralog.status), 0);
      assert.ok(Buffer.from(await page.evaluate(() => terralog.output(1))).equals(native.stdout), 'standard output');
      // The terminal shows the output with the answer echoed after its prompt.
      const prompt = 'Enter name of the TLG input file > ';
      const shown = native.stdout.toString('latin1').replace(prompt, prompt + 'small.tlg\n').replace(/\n+$/, '');
      assert.equal(await page.evaluate(() => terralog.shown().then(() => terralog.terminalText())), shown.split('\n').map((l) => l.trimEnd()).join('\n'));
      await page.close();
    } finally {
      rmSync(dir, {recursive: true, force: true});
    }
  });

  test('a missing map file shows the native error report', async () => {
    const native = runNative('geolist', ['nosuch.tlg']);
    assert.equal(native.status, 1);
    const page = await openPage(b);
    await startProgram(page, 'geolist');
    await answer(page, ['nosuch.tlg'], {waitAfterLast: false});
    await until(page, () => !terralog.running, 'the end of the run');
    assert.equal(await page.evaluate(() => terralog.status), 1);
    // The report, up to the folders searched, which differ.
    const report = native.stderr.toString().split(' (')[0];
    assert.equal(Buffer.from(await page.evaluate(() => terralog.output(2))).toString().split(' (')[0], report);
    assert.match(await page.evaluate(() => terralog.shown().then(() => terralog.terminalText())),
                 new RegExp(report.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    await page.close();
  });

  test('geotally\'s print file can be downloaded after the run', async () => {
    const native = runNative('geotally', ['world.tlg', 'report.txt'], {keep: ['report.txt']});
    assert.equal(native.status, 0, native.stderr.toString());
    const page = await pageWithDownloads();
    await startProgram(page, 'geotally');
    await answer(page, ['world.tlg', 'report.txt'], {waitAfterLast: false});
    await until(page, () => !terralog.running, 'the end of the run');
    assert.ok(Buffer.from(await page.evaluate(() => terralog.output(1))).equals(native.stdout), 'the console');
    await page.click('#downloads a');
    assert.ok((await downloaded('report.txt')).equals(native.files['report.txt']), 'the print file');
    await page.close();
  });
});
