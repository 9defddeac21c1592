// The page's service worker: the files of one build kept for use offline. With a
// network every file comes from it first, so a new build is what a visit gets as
// soon as it is there (and its worker then keeps that build instead); without
// one, the kept build answers.
'use strict';
const BUILD = '@QV_BUILD@';
const FILES = [@QV_FILES@];
const CACHE = 'quorvelixan-' + BUILD;

self.addEventListener('install', e => {
  e.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES.map(f => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', e => {
  e.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith('quorvelixan-') && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', e => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  e.respondWith(fetch(e.request).catch(async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(e.request.mode === 'navigate' ? 'index.html' : e.request, { ignoreSearch: true });
    return kept || Response.error();
  }));
});
