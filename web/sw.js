// The page's service worker: the files of one build kept as one set, for use
// offline and for a visit that runs one build whole. The page asks for its
// scripts with the build in their addresses ("?v=..."): such a file never
// changes, so a kept one answers at once. Everything else (the page itself, the
// manifest, the icons) comes from the network first, past the browser's HTTP
// cache, so a visit gets the newest build the network has; without a network the
// kept build answers, its page naming its own files.
'use strict';
const BUILD = '@QV_BUILD@';
const FILES = [@QV_FILES@];
const CACHE = 'quorvelixan-' + BUILD;

// What the page needs to be isolated from other sites' windows (and so to run
// threads), added here too for hosts that cannot send headers of their own.
const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};
function isolated(response) {
  if (!response || response.type === 'error' || response.type === 'opaqueredirect' || response.status === 0) return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(ISOLATION)) headers.set(name, value);
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

self.addEventListener('install', e => {
  e.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map(f => new Request(f, { cache: 'no-store' })));
    // The page kept must be this build's: one of a newer build, deployed meanwhile,
    // is left to that build's worker.
    const page = await (await cache.match('index.html')).text();
    if (!page.includes('?v=' + BUILD)) {
      await caches.delete(CACHE);
      throw new Error('the site holds another build than this worker\'s');
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', e => {
  e.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith('quorvelixan-') && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

async function answer(request) {
  const url = new URL(request.url);
  if (url.searchParams.has('v')) {
    const kept = await caches.match(request);
    if (kept) return isolated(kept);
    return isolated(await fetch(request.url, { cache: 'no-store', credentials: 'same-origin' }));
  }
  try {
    return isolated(await fetch(request.url, { cache: 'no-store', credentials: 'same-origin' }));
  } catch (e) {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request.mode === 'navigate' ? 'index.html' : request, { ignoreSearch: true });
    return kept ? isolated(kept) : Response.error();
  }
}

self.addEventListener('fetch', e => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  e.respondWith(answer(e.request));
});
