// web/thread_support.js: whether the threaded modules can run here (a page or a worker): what they
// need of the browser, tried rather than inferred from cross-origin isolation alone. The show page,
// the making page and its worker ask it before they choose a module.
'use strict';

// WebKitGTK, known by its name where what it gets wrong shows in no test a page can make.
function browserIsWebKitGtk() {
  const agent = navigator.userAgent;
  return /AppleWebKit/.test(agent) && !/Chrome/.test(agent) && /Linux/.test(agent);
}

// Why the threaded modules cannot run here, or '' where they can: they need a cross-origin
// isolated page, SharedArrayBuffer, WebAssembly memory that is shared, and workers started from
// here (their threads; in the making page's worker, workers inside a worker).
function threadsMissing() {
  if (!self.crossOriginIsolated)
    return 'the page is not cross-origin isolated';
  if (typeof SharedArrayBuffer !== 'function')
    return 'this browser has no SharedArrayBuffer';
  try {
    const memory = new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
    if (!(memory.buffer instanceof SharedArrayBuffer))
      return 'this browser does not share WebAssembly memory';
  } catch {
    return 'this browser does not share WebAssembly memory';
  }
  if (typeof Worker !== 'function')
    return self.document ? 'this browser has no workers' : 'this browser starts no workers inside a worker';
  // Firefox (ESR 153) now and then hangs a worker for good as it starts workers of its own (a few
  // loads in a hundred); workers started by a page it starts well.
  if (!self.document && /\bFirefox\//.test(navigator.userAgent))
    return "this browser's workers hang now and then as they start workers of their own";
  return '';
}

// What the modules run on here: 'threads', or 'one thread: ' and why.
function threadMode() {
  const missing = threadsMissing();
  return missing ? `one thread: ${missing}` : 'threads';
}
