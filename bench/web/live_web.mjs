// The live view in the web edition's page: the time from a key to its frame
// on the canvas, against the native orbview-softfp's live frame of the same
// view and its plain run of the same answers, in one run, turn about.
//   node bench/web/live_web.mjs [KEYS]
// The page is opened at #orbview/2/38/15/3000/world.tlg; each key (Right,
// then Left, and again) waits for the frame it asks for. Its time runs from
// the keydown to the frame's picture put on the canvas, split into the key
// reaching the program in the worker, the program's frame (from the key's
// last byte taken to the picture sent) and the picture onto the canvas;
// the page sees it at the next animation frame, which is timed too. In
// turn with each key: the native live frame on one thread (the frames case
// of bench_orbview_softfp, its ms_frame) and the native plain run (the
// whole process, TERRALOG_THREADS=1). One warm-up of each; medians. After
// scripts/web --build and the dev build in build-dev/.
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {performance} from 'node:perf_hooks';
import {openBrowser, top, until} from '../../web/test/browser.mjs';
import {nativeProgram, worldMap} from '../../web/test/native.mjs';

const keys = Number(process.argv[2] ?? 21);
if (!Number.isInteger(keys) || keys < 1 || keys > 10000) {
  console.error('usage: node bench/web/live_web.mjs [KEYS]  (KEYS a whole number from 1 to 10000)');
  process.exit(2);
}
const dialogue = ['2', '38', '15', '3000', 'world.tlg'];
const frameBench = join(top, 'build-dev', 'bench', 'bench_orbview_softfp');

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

// The native live frame of the shipped map, display 2, 3000 nm, one thread
// (its figures go to a file: the program's own output shares the standard
// output).
const scratch = mkdtempSync(join(tmpdir(), 'terralog-live-web-'));
function nativeFrame() {
  const out = join(scratch, 'frames.json');
  const r = spawnSync(frameBench, ['--benchmark_filter=frames/world/h3000/threads1/',
                                   '--benchmark_min_time=0.2', `--benchmark_out=${out}`,
                                   '--benchmark_out_format=json'],
                      {env: {...process.env, TERRALOG_SCREEN: 'none'}, stdio: ['ignore', 'ignore', 'pipe']});
  if (r.status !== 0) throw new Error(`${frameBench}: status ${r.status}: ${r.stderr}`);
  const run = JSON.parse(readFileSync(out, 'utf8')).benchmarks.find((x) => x.ms_frame !== undefined);
  if (!run) throw new Error(`${frameBench}: no frames case ran`);
  return run.ms_frame;
}

if (!existsSync(frameBench)) {
  console.error(`live_web: no ${frameBench}; build the dev preset first`);
  process.exit(1);
}
const b = await openBrowser();
try {
  const page = await b.browser.newPage();
  await page.goto(`${b.url}#${['orbview', ...dialogue].join('/')}`);
  await page.evaluate(() => terralog.ready);
  await until(page, () => terralog.graphics && terralog.readout !== '', 'the first frame');
  await page.focus('#screen');
  const t = {frame: [], seen: [], input: [], work: [], show: [], native: [], plain: []};
  for (let i = 0; i <= keys; i++) {
    const shown = await page.evaluate(() => terralog.events.filter((e) => e.type === 'readout').length);
    const k = await page.evaluate(async (key, shown) => {
      const t0 = performance.now();
      document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', {key: key, bubbles: true}));
      while (terralog.events.filter((e) => e.type === 'readout').length <= shown)
        await new Promise((ok) => requestAnimationFrame(ok));
      const seen = performance.now() - t0;
      // The readout follows its frame.
      const f = terralog.events.filter((e) => e.type === 'frame').pop();
      return {frame: f.t - t0, seen: seen, input: f.inputAt - t0, work: f.sentAt - f.inputAt, show: f.t - f.sentAt};
    }, i % 2 ? 'ArrowLeft' : 'ArrowRight', shown);
    const native = nativeFrame(), plain = nativeRun();
    if (i === 0) continue;  // the warm-up
    for (const name of ['frame', 'seen', 'input', 'work', 'show']) t[name].push(k[name]);
    t.native.push(native);
    t.plain.push(plain);
  }
  const m = Object.fromEntries(Object.entries(t).map(([name, xs]) => [name, median(xs)]));
  const ms = (v) => v.toFixed(1) + ' ms';
  console.log(`page live frame (key to canvas): median ${ms(m.frame)} (${(1000 / m.frame).toFixed(1)} frames/s), ` +
              `min ${ms(Math.min(...t.frame))}, max ${ms(Math.max(...t.frame))}`);
  console.log(`  the key to the program ${ms(m.input)}, the program's frame ${ms(m.work)}, ` +
              `the picture onto the canvas ${ms(m.show)}; seen at the next animation frame ${ms(m.seen)}`);
  console.log(`native orbview-softfp, one thread: live frame ${ms(m.native)}, plain run ${ms(m.plain)}; ` +
              `page_x_native_frame ${(m.frame / m.native).toFixed(2)}, frame_x_plain ${(m.frame / m.plain).toFixed(2)}`);
} finally {
  await b.close();
  rmSync(scratch, {recursive: true, force: true});
}
