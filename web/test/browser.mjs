// The browser side of the web edition's tests and benchmark: the site served
// on a free port of 127.0.0.1, a headless Chromium (found on PATH, or at
// TERRALOG_CHROMIUM) driven by puppeteer-core, and helpers that run a
// program in the page as a person would: choose it, press Run, type.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {serve} from '../serve.mjs';

export const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.TERRALOG_SITE || join(top, 'build-web', 'site');
// The native programs: the development build's, else the release build's.
export const nativeBin = process.env.TERRALOG_NATIVE_BIN ||
  [join(top, 'build-dev', 'bin'), join(top, 'build', 'bin')].find((d) => existsSync(d)) || join(top, 'build-dev', 'bin');

export function findChromium() {
  if (process.env.TERRALOG_CHROMIUM) return existsSync(process.env.TERRALOG_CHROMIUM) ? process.env.TERRALOG_CHROMIUM : null;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Starts the server and the browser; close() stops both. With
// {isolation: false} the server is a plain one, sending no header.
export async function openBrowser({isolation = true, viewport = {width: 1400, height: 800}} = {}) {
  const server = await serve(site, 0, {isolation});
  const profile = mkdtempSync(join(tmpdir(), 'terralog-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  let browser;
  try {
    browser = await puppeteer.launch({executablePath: findChromium(), args: args, headless: true,
                                      defaultViewport: viewport});
  } catch (e) {
    server.close();
    rmSync(profile, {recursive: true, force: true});
    throw e;
  }
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser, url, server,
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

export async function openPage(b) {
  const page = await b.browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(b.url);
  await page.evaluate(() => window.terralog.ready);
  return page;
}

// Waits until fn() in the page is true (fn's text is evaluated there).
export async function until(page, fn, what, timeout = 120000) {
  try {
    await page.waitForFunction(fn, {timeout: timeout, polling: 20});
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify({
      running: terralog.running, graphics: terralog.graphics, waiting: terralog.waiting,
      status: terralog.status, text: terralog.terminalText().slice(-400)}));
    throw new Error(`waiting for ${what}: ${e.message}; page: ${state}`);
  }
}

// Chooses the program, runs it and waits for its first question.
export async function startProgram(page, program) {
  await page.select('#program', program);
  await page.click('#run');
  await until(page, () => !terralog.running || terralog.waiting, `${program} to ask`);
}

// Types each answer and Enter in the terminal, waiting for the program to
// ask again after each (the last one: waiting is left to the caller).
export async function answer(page, answers, {waitAfterLast = true} = {}) {
  for (let i = 0; i < answers.length; i++) {
    await page.keyboard.type(answers[i]);
    await page.keyboard.press('Enter');
    if (i < answers.length - 1 || waitAfterLast)
      await until(page, () => !terralog.running || terralog.waiting, 'the next question');
  }
}

// The canvas at one pixel per dot, as RGB bytes.
export async function canvasRgb(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Array(c.width * c.height * 3);
    for (let i = 0, j = 0; j < px.length; i += 3, j += 4) {
      rgb[i] = px[j]; rgb[i + 1] = px[j + 1]; rgb[i + 2] = px[j + 2];
    }
    return {width: c.width, height: c.height, rgb: rgb};
  });
}

// Lets the page download into `dir`.
export async function allowDownloads(page, dir) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  return page;
}
// The file `name` downloaded into `dir` (waited for, then taken away).
export async function downloadedFile(dir, name) {
  const path = join(dir, name);
  for (let i = 0; i < 500 && !(existsSync(path) && !readdirSync(dir).some((f) => f.endsWith('.crdownload'))); i++)
    await new Promise((ok) => setTimeout(ok, 20));
  if (!existsSync(path)) throw new Error(`${name} was not downloaded (${readdirSync(dir).join(', ')})`);
  const data = readFileSync(path);
  rmSync(path);
  return data;
}

// Runs a drawing dialogue and waits for the finished picture: the program
// waits for a key in graphics and a frame has come since.
export async function drawn(page, program, answers) {
  await startProgram(page, program);
  await answer(page, answers, {waitAfterLast: false});
  await until(page, () => !terralog.running || (terralog.graphics && terralog.waiting), 'the finished picture');
  if (!(await page.evaluate(() => terralog.running))) throw new Error(`${program} ended before its picture`);
  const frames = await page.evaluate(() => terralog.frames);
  await until(page, `terralog.frames > ${frames}`, 'a frame of the finished picture');
}
