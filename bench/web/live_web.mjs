// The live view in the web edition's page: the time from a key to its frame
// on the canvas, against the native orbview-softfp's plain run of the same
// answers, in one run, turn about.
//   node bench/web/live_web.mjs [KEYS]
// The page is opened at #orbview/2/38/15/3000/world.tlg; each key (Right,
// then Left, and again) waits for the frame it asks for, as the page sees
// it (its readout comes with the frame). After scripts/web --build and the
// dev build in build-dev/.
import {spawnSync} from 'node:child_process';
import {dirname} from 'node:path';
import {performance} from 'node:perf_hooks';
import {openBrowser, until} from '../../web/test/browser.mjs';
import {nativeProgram, worldMap} from '../../web/test/native.mjs';

const keys = Number(process.argv[2] ?? 21);
const dialogue = ['2', '38', '15', '3000', 'world.tlg'];

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

function nativeRun() {
  const t0 = performance.now();
  const r = spawnSync(nativeProgram('orbview'), [], {
    cwd: dirname(worldMap), input: dialogue.join('\n') + '\n',
    env: {...process.env, TERRALOG_SCREEN: 'none', TERRALOG_SNAPSHOT: '', TERRALOG_THREADS: '1'},
  });
  if (r.status !== 0) throw new Error(`native orbview-softfp: status ${r.status}: ${r.stderr}`);
  return performance.now() - t0;
}

const b = await openBrowser();
try {
  const page = await b.browser.newPage();
  await page.goto(`${b.url}#${['orbview', ...dialogue].join('/')}`);
  await page.evaluate(() => terralog.ready);
  await until(page, () => terralog.graphics && terralog.readout !== '', 'the first frame');
  await page.focus('#screen');
  const frames = [], natives = [];
  nativeRun();
  for (let i = 0; i <= keys; i++) {
    const shown = await page.evaluate(() => terralog.events.filter((e) => e.type === 'readout').length);
    const ms = await page.evaluate(async (key, shown) => {
      const t0 = performance.now();
      document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', {key: key, bubbles: true}));
      while (terralog.events.filter((e) => e.type === 'readout').length <= shown)
        await new Promise((ok) => requestAnimationFrame(ok));
      return performance.now() - t0;
    }, i % 2 ? 'ArrowLeft' : 'ArrowRight', shown);
    if (i > 0) frames.push(ms);  // the first is a warm-up
    natives.push(nativeRun());
  }
  const f = median(frames), n = median(natives.slice(1));
  console.log(`page live frame: median ${f.toFixed(1)} ms (${(1000 / f).toFixed(1)} frames/s), ` +
              `min ${Math.min(...frames).toFixed(1)}, max ${Math.max(...frames).toFixed(1)}; ` +
              `native orbview-softfp plain run (one thread): ${n.toFixed(1)} ms; ` +
              `frame_x_plain ${(f / n).toFixed(2)}`);
} finally {
  await b.close();
}
