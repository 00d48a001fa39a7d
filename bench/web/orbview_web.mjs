// ORBVIEW on the world map in the web edition's page against the native
// orbview-softfp, the same dialogue, in one run, turn about.
//   node bench/web/orbview_web.mjs [RUNS]
// The page's time runs from the Enter of the last answer to the program
// waiting for a key with the finished picture (both as the page sees them);
// the native time is the whole run with the dialogue piped in (the picture
// is drawn, then the end of input is the key). After scripts/web --build and
// the dev build in build-dev/.
import {spawnSync} from 'node:child_process';
import {performance} from 'node:perf_hooks';
import {answer, openBrowser, openPage, startProgram, until} from '../../web/test/browser.mjs';
import {nativeProgram, worldMap} from '../../web/test/native.mjs';
import {dirname} from 'node:path';

const runs = Number(process.argv[2] ?? 7);
const dialogue = ['2', '38', '15', '3000', 'world.tlg'];

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

function nativeRun() {
  const t0 = performance.now();
  const r = spawnSync(nativeProgram('orbview'), [], {
    cwd: dirname(worldMap), input: dialogue.join('\n') + '\n',
    env: {...process.env, TERRALOG_SCREEN: 'none', TERRALOG_SNAPSHOT: ''},
  });
  const ms = performance.now() - t0;
  if (r.status !== 0) throw new Error(`native orbview-softfp: status ${r.status}: ${r.stderr}`);
  return ms;
}

async function pageRun(page) {
  await startProgram(page, 'orbview');
  await answer(page, dialogue.slice(0, -1));
  await answer(page, dialogue.slice(-1), {waitAfterLast: false});
  await until(page, () => terralog.graphics && terralog.waiting, 'the finished picture');
  const ms = await page.evaluate(() => {
    const e = terralog.events;
    const last = e.findLastIndex((x) => x.type === 'input');
    const done = e.findIndex((x, i) => i > last && x.type === 'waiting');
    return e[done].t - e[last].t;
  });
  await page.keyboard.press('Enter');
  await until(page, () => !terralog.running, 'the end of the run');
  return ms;
}

const b = await openBrowser();
try {
  const page = await openPage(b);
  await pageRun(page);  // warm: the program's code compiled and cached
  nativeRun();
  const web = [], native = [];
  for (let i = 0; i < runs; i++) {
    native.push(nativeRun());
    web.push(await pageRun(page));
  }
  const w = median(web), n = median(native);
  const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  console.log(`native orbview-softfp: median ${n.toFixed(1)} ms (${fmt(native)})`);
  console.log(`page ORBVIEW:          median ${w.toFixed(1)} ms (${fmt(web)})`);
  console.log(`ratio page / native:   ${(w / n).toFixed(2)} (target: at most 3)`);
} finally {
  await b.close();
}
