// The page's service worker: it serves the page's files with the headers that make the page
// cross-origin isolated (so that the program may use every core) whatever server they come
// from, and keeps them, so that the page loads again with the server gone.
//
// Each file is fetched from the server when it can be, and kept; when it cannot, the kept copy
// is served.
"use strict";

const cacheName = "fractal-tree";
const pageFiles = [
  "./", "index.html", "manifest.webmanifest", "favicon.ico", "icon-192.png", "icon-512.png", "icon-maskable-512.png",
  "fractal-tree.js", "fractal-tree.wasm",
  "fractal-tree-threads.js", "fractal-tree-threads.wasm", "fractal-tree-threads.worker.js",
];

// Each file is kept on its own: a folder served without one of them (the build without threads,
// say) still gets a worker, and the page still loads.
self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    return Promise.all(pageFiles.map(function (file) {
      return cache.add(new Request(file, { cache: "reload" })).catch(function () { /* not served: not kept */ });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(self.clients.claim());
});

// The response with the isolation headers added.
function isolated(response) {
  if (response.status === 0) return response;  // opaque: not ours to change
  const headers = new Headers(response.headers);
  headers.set("Cross-Origin-Opener-Policy", "same-origin");
  headers.set("Cross-Origin-Embedder-Policy", "require-corp");
  headers.set("Cross-Origin-Resource-Policy", "same-origin");
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers: headers });
}

self.addEventListener("fetch", function (event) {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      const kept = response.clone();
      event.waitUntil(caches.open(cacheName).then(function (cache) { return cache.put(request, kept); }));
    }
    return isolated(response);
  }, function () {
    return caches.open(cacheName).then(function (cache) {
      return cache.match(request, { ignoreSearch: true });
    }).then(function (kept) {
      return kept ? isolated(kept) : Response.error();
    });
  }));
});
