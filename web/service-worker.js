// The page's service worker, sw.js in the site: on the first visit it keeps
// every file of the site in a cache of its own, and from then on serves them
// from there, network or not.
//
// The cache is named by the site's scope (its folder: two copies of the site
// under one host keep a cache each) and a hash of the build's contents. A new
// build is a new sw.js: it fetches the whole new site into a new cache, each
// file checked against the hash the build wrote for it (a file that does not
// match fails the install whole, and nothing of it is kept). It then waits:
// the page says "a new version is ready", and only when the player reloads
// does it take over and delete its own scope's old caches. A running page is
// served from one build's cache only, so an old delve.wasm never goes with a
// new app.js.
//
// web/build.mjs writes the build's hash and files in BUILD's place.
const BUILD = { hash: 'unbuilt', files: [] }; // replaced by the build

const scope = self.registration.scope;
const PREFIX = `delve ${scope} `;
const CACHE = `${PREFIX}${BUILD.hash}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      // From the server, not from the browser's HTTP cache, and each file
      // the very one the build hashed.
      await cache.addAll(BUILD.files.map((file) => new Request(file.name, { cache: 'reload', integrity: file.integrity })));
    } catch (error) {
      await caches.delete(CACHE);
      throw error;
    }
    // The first version takes over at once; a later one waits to be asked.
    if (!self.registration.active) await self.skipWaiting();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== CACHE && name.startsWith(PREFIX)) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The site's files come from the cache, and the page is index.html whatever
// its query (?seed=N). A file of par's lines (par/YYYY-MM.txt), which the
// page fetches only to watch par, is kept in the build's cache once fetched,
// so that it plays offline after. Anything else goes to the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const root = new URL(scope).pathname;
  const page = url.pathname === root || url.pathname === `${root}index.html`;
  const par = url.pathname.startsWith(`${root}par/`) && url.search === '';
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(page ? 'index.html' : request, { ignoreSearch: page });
    if (hit) return hit;
    const response = await fetch(request);
    // Kept while the page reads it; a cache that is full only costs the copy.
    if (par && response.ok) event.waitUntil(cache.put(request, response.clone()).catch(() => {}));
    return response;
  })());
});
