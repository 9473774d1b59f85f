// web/isolation_worker.js: the site's service worker: gives the site's own responses the headers
// that make the page cross-origin isolated (so that it gets threads) where the host sent none.
'use strict';

const isolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));
// A page the worker was active for, but loaded past it (a forced reload), asks to be taken.
self.addEventListener('message', event => {
  if (event.data === 'claim')
    event.waitUntil(self.clients.claim());
});

async function withIsolation(request) {
  // A worker's script is fetched by its address: WebKit fails the worker's own request when it is
  // passed on (from a page's second load under this worker on), and the threads never start.
  const response = await fetch(request.destination === 'worker' ? request.url : request);
  // Opaque and error answers carry no headers to add to; redirects are followed by the browser.
  if (response.type === 'opaque' || response.type === 'opaqueredirect' || response.status === 0)
    return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(isolationHeaders))
    if (!headers.has(name))
      headers.set(name, value);
  return new Response(response.body, {status: response.status, statusText: response.statusText, headers});
}

self.addEventListener('fetch', event => {
  const request = event.request;
  if (new URL(request.url).origin !== self.location.origin)
    return;
  // A cache-only request the browser makes for itself may not go to the network from here.
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin')
    return;
  event.respondWith(withIsolation(request));
});
