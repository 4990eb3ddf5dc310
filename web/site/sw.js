// The service worker: keeps every file of the site in one cache, so that the page works with no
// network once it has been loaded. scripts/web writes the build's id into CACHE_NAME, so that a
// new build replaces the old cache as a whole.
const CACHE_NAME = 'bravik-@BUILD_ID@';
const SITE_FILES = [
  './',
  'index.html',
  'app.js',
  'transfer.js',
  'transfer-worker.js',
  'reader-worker.js',
  'records.js',
  'style.css',
  'bravik-core.js',
  'bravik-core.wasm',
  'manifest.webmanifest',
  'icon-48.png',
  'icon-192.png',
  'icon-256.png',
  'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE_NAME)
      .then((cache) => cache.addAll(SITE_FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith('bravik-') && name !== CACHE_NAME)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page is served cross-origin isolated (every file is its own, so nothing breaks): an
// isolated page reads performance.now() in steps of a few microseconds instead of 100, which
// lets the transfer's pauses end closer to their deadlines.
function isolated(response) {
  if (!response || response.type === 'opaque' || response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, {
    status: response.status,
    statusText: response.statusText,
    headers,
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE_NAME)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((cached) => cached || fetch(request))
      .then(isolated));
});
