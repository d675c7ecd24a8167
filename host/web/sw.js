'use strict';
// The page's service worker: what the page is made of is kept in the browser's cache,
// so an installed clock starts without a network. Each request is answered from the
// cache at once and the cache brought up to date from the network behind it, so a new
// build is shown from the load after the one that fetched it.
const CACHE = 'korval-page';
const FILES = ['./', 'index.html', 'manifest.webmanifest', 'icons/korval-192.png', 'icons/korval-400.png',
  'icons/korval-512.png', 'icons/korval-maskable-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true }).then((cached) => {
    const fresh = fetch(request).then((response) => {
      if (response.ok) cache.put(request, response.clone());
      return response;
    });
    if (!cached) return fresh;
    // Kept alive until the cache holds the new copy; a failure offline is no news.
    event.waitUntil(fresh.catch(() => {}));
    return cached;
  })));
});
