// The service worker: lets the page load with no network once it has been loaded, and serves it
// cross-origin isolated. Its rules:
// - Network first: each of the site's own files (SITE_FILES, under this worker's folder) is
//   fetched from the server, revalidating any copy the browser holds, so a new upload is what
//   the next load shows; the cache answers only when the server cannot be reached.
// - The cache (named after the build's id, which scripts/web writes in) is filled file by file
//   at install: a file the server lacks is left out and the install still succeeds, so an
//   incomplete upload never keeps visitors on an older version.
// - Only the site's own files are answered and given the isolation headers; every other request
//   goes to the network untouched.
// - When the server no longer serves Bravik (version.json missing or not Bravik's), the worker
//   removes itself and its caches and hands the page over untouched, so that another program
//   later served at this address is never changed by it.
const CACHE_NAME = 'bravik-@BUILD_ID@';
const SITE_FILES = [
  './',
  'index.html',
  'version.json',
  'keys.json',
  'app.js',
  'core-loader.js',
  'names.js',
  'transfer.js',
  'transfer-worker.js',
  'reader-worker.js',
  'records.js',
  'records-view.js',
  'style.css',
  'bravik-core.js',
  'bravik-core.wasm',
  'manifest.webmanifest',
  'icon-48.png',
  'icon-192.png',
  'icon-256.png',
  'icon-512.png',
];
const VERSION_FILE = new URL('version.json', self.registration.scope).href;

// A file's address without its query, as the cache keys it.
function bare(url) {
  const address = new URL(url);
  address.search = '';
  address.hash = '';
  return address.href;
}

const SITE_URLS = new Set(SITE_FILES.map((file) => bare(new URL(file, self.registration.scope))));

async function cacheFile(cache, url) {
  try {
    const response = await fetch(url, { cache: 'reload' });
    if (response.ok) await cache.put(url, response);
  } catch {
    // Deliberately quiet: a file that cannot be fetched now is fetched from the network when
    // asked for; the rest of the site is still kept.
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE_NAME)
      .then((cache) => Promise.all([...SITE_URLS].map((url) => cacheFile(cache, url))))
      .then(() => self.skipWaiting()));
});

function deleteOurCaches(keep) {
  return caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith('bravik-') && name !== keep)
    .map((name) => caches.delete(name))));
}

self.addEventListener('activate', (event) => {
  event.waitUntil(deleteOurCaches(CACHE_NAME).then(() => self.clients.claim()));
});

// Whether the cache holds every file of the site: the page's `offline` asks it.
async function wholeSiteCached() {
  const cache = await caches.open(CACHE_NAME);
  const held = await Promise.all([...SITE_URLS].map((url) => cache.match(url)));
  return held.every(Boolean);
}

self.addEventListener('message', (event) => {
  if (!event.data || event.data.type !== 'cached?' || !event.ports[0]) return;
  const port = event.ports[0];
  event.waitUntil(wholeSiteCached().then((whole) => port.postMessage({ whole })));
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

// HTTP statuses that say a file is not there (rather than that the server failed for a while).
const GONE = [404, 410];

// Whether the server still serves Bravik: its version.json answers with Bravik's name. null when
// that cannot be told (offline, a server error): nothing is decided.
async function serverServesBravik() {
  let response;
  try {
    response = await fetch(VERSION_FILE, { cache: 'no-store' });
  } catch {
    return null;
  }
  if (GONE.includes(response.status)) return false;
  if (!response.ok) return null;
  try {
    return (await response.json()).name === 'Bravik';
  } catch {
    return false;
  }
}

// Set once the worker has found Bravik gone: the page it handed over may still ask it for files,
// which then go to the network untouched.
let leaving = false;

async function removeSelf() {
  leaving = true;
  await self.registration.unregister();
  await deleteOurCaches('');
}

async function fromCache(url) {
  const cache = await caches.open(CACHE_NAME);
  return cache.match(url);
}

// A page load: asks the server whether it still serves Bravik alongside the page itself; when it
// no longer does, the page is handed over as the server sent it and the worker goes.
async function navigate(request) {
  const [served, response] = await Promise.all([
    serverServesBravik(),
    fetch(request.url, { cache: 'no-cache', credentials: 'same-origin' }).catch(() => null),
  ]);
  if (served === false) {
    await removeSelf();
    return response || Response.error();
  }
  if (response) return isolated(response);
  return isolated(await fromCache(bare(request.url)) || Response.error());
}

async function siteFile(request) {
  try {
    return isolated(await fetch(request, { cache: 'no-cache' }));
  } catch {
    return isolated(await fromCache(bare(request.url)) || Response.error());
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (leaving || request.method !== 'GET' || !SITE_URLS.has(bare(request.url))) return;
  event.respondWith(request.mode === 'navigate' ? navigate(request) : siteFile(request));
});
