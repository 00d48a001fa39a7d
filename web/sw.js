// The page's service worker: gives every response of the site the two
// cross-origin isolation headers, for hosts that cannot send them (the
// page registers it and loads once more through it), and keeps the site
// in the browser's cache so that it opens and runs offline. Each request
// goes to the network first; the cache answers when the network cannot.
'use strict';
const kCache = 'terralog-site';
const kSite = [
  './', 'index.html', 'page.js', 'page.css', 'worker.js', 'manifest.webmanifest', 'icon.svg',
  'vendor/xterm.js', 'vendor/xterm.css', 'vendor/addon-fit.js', 'vendor/addon-search.js',
  'geolist.js', 'geolist.wasm', 'geolist.worker.js', 'geotally.js', 'geotally.wasm', 'geotally.worker.js',
  'orbview.js', 'orbview.wasm', 'orbview.worker.js', 'boxmap.js', 'boxmap.wasm', 'boxmap.worker.js',
  'world.tlg',
];

self.addEventListener('install', (e) => {
  self.skipWaiting();
  // Each file on its own: one that is missing does not keep the rest out.
  e.waitUntil(caches.open(kCache).then((cache) =>
    Promise.all(kSite.map((f) => cache.add(f).catch(() => {})))));
});
self.addEventListener('activate', (e) => { e.waitUntil(self.clients.claim()); });

function isolated(response) {
  if (response.status === 0) return response;  // opaque: nothing to add to
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, {status: response.status, statusText: response.statusText, headers: headers});
}

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  e.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok && response.type === 'basic') e.waitUntil(cache.put(request, response.clone()).catch(() => {}));
      return isolated(response);
    } catch (err) {
      const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
      if (kept) return isolated(kept);
      throw err;
    }
  })());
});
