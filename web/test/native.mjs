// The native programs of the same dialogues, for the web edition's tests and
// benchmark: runs in a scratch directory with the map files given, the
// snapshot decoded to RGB.
import {spawnSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {inflateSync} from 'node:zlib';
import {nativeBin, top} from './browser.mjs';

export const worldMap = join(top, 'data', 'world.tlg');

export function nativeProgram(name) {
  const drawing = name === 'orbview' || name === 'boxmap';
  return join(nativeBin, drawing ? `${name}-softfp` : name);
}
export function haveNative() {
  return ['geolist', 'geotally', 'orbview', 'boxmap'].every((p) => existsSync(nativeProgram(p)));
}

// Runs `program` with `answers` (one a line) in a scratch directory holding
// world.tlg and `files` ({name: bytes}); returns its status, output, error
// output, snapshot (PNG bytes, if it drew) and the files it left.
export function runNative(program, answers, {files = {}, keep = []} = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'terralog-native-'));
  try {
    copyFileSync(worldMap, join(dir, 'world.tlg'));
    for (const [name, data] of Object.entries(files)) writeFileSync(join(dir, name), data);
    const snapshot = join(dir, 'snapshot.png');
    const r = spawnSync(nativeProgram(program), [], {
      cwd: dir, input: answers.map((a) => a + '\n').join(''),
      env: {...process.env, TERRALOG_SCREEN: 'none', TERRALOG_SNAPSHOT: snapshot},
      maxBuffer: 1 << 28,
    });
    const kept = {};
    for (const name of keep) kept[name] = existsSync(join(dir, name)) ? readFileSync(join(dir, name)) : null;
    return {
      status: r.status, stdout: r.stdout, stderr: r.stderr, files: kept,
      png: existsSync(snapshot) ? readFileSync(snapshot) : null,
    };
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// An 8-bit RGB or RGBA PNG (the alpha left out), unfiltered: {width,
// height, rgb}.
export function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error('not an 8-bit RGB PNG');
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`PNG filter ${filter}`);
      }
      px[y * stride + x] = (line[x] + p) & 0xFF;
    }
  }
  if (channels === 3) return {width, height, rgb: px};
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; j < px.length; i += 3, j += 4) px.copy(rgb, i, j, j + 3);
  return {width, height, rgb};
}

// The first few dots where two pictures differ, for a failure's message.
export function pictureDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height)
    return `size ${a.width} x ${a.height} against ${b.width} x ${b.height}`;
  const out = [];
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) {
      if (++count <= 5) out.push(`(${(i / 3) % a.width}, ${Math.floor(i / 3 / a.width)})`);
    }
  }
  return count === 0 ? null : `${count} dots differ, first at ${out.join(' ')}`;
}

export function readMapPrefix(records) {
  return readFileSync(worldMap).subarray(0, records * 6);
}
