// Serves a folder (the site) on 127.0.0.1 with the headers the page needs:
// cross-origin isolation, for the SharedArrayBuffer that carries the typed
// input to the program. Usage: node serve.mjs FOLDER [PORT]; PORT 0 takes a
// free one. Prints "Serving FOLDER at http://127.0.0.1:PORT/" once it
// listens. serve(folder, port, {isolation: false}) is a plain static server
// that sends no such header, as many hosts are.
import {createServer} from 'node:http';
import {readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.tlg': 'application/octet-stream', '.map': 'application/json', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

export function serve(folder, port = 0, {isolation = true} = {}) {
  const root = resolve(folder);
  const server = createServer(async (req, res) => {
    const headers = isolation ? {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': 'no-store',
    } : {};
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400, headers).end('bad request');
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403, headers).end('forbidden');
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      headers['Content-Type'] = kTypes[extname(file)] || 'application/octet-stream';
      res.writeHead(200, headers).end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, headers).end('not found');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port] = process.argv.slice(2);
  // A port is a whole number from 0 (any free one) to 65535.
  if (!folder || (port !== undefined && !(/^[0-9]{1,5}$/.test(port) && Number(port) <= 65535))) {
    console.error('usage: node serve.mjs FOLDER [PORT]  (PORT from 0 to 65535)');
    process.exit(2);
  }
  try {
    const server = await serve(folder, port === undefined ? 8000 : Number(port));
    console.log(`Serving ${folder} at http://127.0.0.1:${server.address().port}/`);
  } catch (e) {
    console.error(`serve: cannot listen on 127.0.0.1:${port ?? 8000}: ${e.message}`);
    process.exit(1);
  }
}
