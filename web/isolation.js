// web/isolation.js: puts the site's service worker (isolation_worker.js) in charge where the host
// did not make the page cross-origin isolated: one reload on the first visit, none after, nothing
// when the page is isolated already; without service workers, in WebKitGTK, or where the browser
// lacks what threads need (thread_support.js, loaded before), the page plays on one thread.
'use strict';

// Resolves with what the page should know once it may load the show: 'threads', or why it plays
// on one thread; never resolves when the page is about to reload under the worker.
function settleIsolation() {
  if (self.crossOriginIsolated)
    return Promise.resolve(threadMode());
  if (!('serviceWorker' in navigator) || !window.isSecureContext)
    return Promise.resolve('one thread: this browser gives the page no service worker');
  // WebKitGTK (2.50) leaves its window blank once a page goes from a document that is not
  // isolated to one that is, as the reload below does (the page plays on, unseen): it would show
  // nothing at all.
  if (browserIsWebKitGtk())
    return Promise.resolve('one thread: this browser (WebKitGTK) would show a blank window ' +
                           'after the reload that isolates the page');
  const tried = 'korvan-isolation-reloaded';
  if (navigator.serviceWorker.controller) {
    // The worker answers, yet the page is not isolated: the browser will not isolate it.
    return Promise.resolve('one thread: the browser did not isolate the page');
  }
  if (sessionStorage.getItem(tried))
    return Promise.resolve('one thread: the service worker did not take the page');
  // The worker claims the page once active; reloading then goes through it (the address, ?at=
  // with it, stays as it is).
  const reload = () => {
    sessionStorage.setItem(tried, '1');
    location.reload();
  };
  navigator.serviceWorker.addEventListener('controllerchange', reload, {once: true});
  return navigator.serviceWorker.register('isolation_worker.js')
    .then(() => navigator.serviceWorker.ready)
    .then(registration => {
      if (navigator.serviceWorker.controller)
        reload();
      else
        registration.active.postMessage('claim');
      return new Promise(() => {});
    }, () => 'one thread: the service worker could not be registered');
}
