// The page's service worker, sw.js in the site: on the first visit it keeps
// every file of the site in a cache named by a hash of the build's contents,
// and from then on serves them from there, network or not.
//
// A new build is a new sw.js (its cache's name changes with any file): it
// fetches the whole new site into a cache of its own, and only once all of it
// is there takes over and deletes the old cache. Each version of the site is
// served whole from its own cache, so an old delve.wasm never goes with a
// new app.js. (The page itself loads delve.wasm once and keeps it.)
//
// web/build.mjs writes the build's cache name and files in BUILD's place.
const BUILD = { cache: 'delve-unbuilt', files: [] }; // replaced by the build

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(BUILD.cache);
    // From the server, not from the browser's HTTP cache: this build's files.
    await cache.addAll(BUILD.files.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== BUILD.cache && name.startsWith('delve-')) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The site's files come from the cache, and the page is index.html whatever
// its query (?seed=N). Anything else goes to the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const root = new URL(self.registration.scope).pathname;
  const page = url.pathname === root || url.pathname === `${root}index.html`;
  event.respondWith((async () => {
    const cache = await caches.open(BUILD.cache);
    const hit = await cache.match(page ? 'index.html' : request);
    return hit || fetch(request);
  })());
});
