// web/show_loading.js: fetches the show's files for the page: the clouds gzipped where the site
// has them so (decoded by the browser's DecompressionStream, the same bytes out), with progress,
// and the list of the files taken so far (window.korvanLoaded).
'use strict';

window.korvanLoaded = [];

// Reads a response's body, calling progress(bytes so far, bytes in all or 0) as it comes.
async function readBody(response, progress) {
  const total = Number(response.headers.get('Content-Length')) || 0;
  if (!response.body)
    return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const parts = [];
  let got = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done)
      break;
    parts.push(value);
    got += value.byteLength;
    progress(got, total);
  }
  const bytes = new Uint8Array(got);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes;
}

async function gunzip(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function fetchOrNull(url) {
  try {
    const response = await fetch(url);
    return response.ok ? response : null;
  } catch {
    return null;
  }
}

// One of the show's files by its name: NAME.gz first for the clouds, NAME where there is none.
// A host that already undid the gzip (Content-Encoding) hands over the plain bytes, which are
// taken as they are. Null when the file cannot be had or its gzip is damaged.
async function fetchShowFile(name, progress = () => {}) {
  try {
    const gzipped = name.endsWith('.bin') ? await fetchOrNull(`${name}.gz`) : null;
    const response = gzipped || await fetchOrNull(name);
    if (!response)
      return null;
    const bytes = await readBody(response, progress);
    const isGzip = bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
    return gzipped && isGzip ? await gunzip(bytes) : bytes;
  } catch {
    return null;
  }
}

function noteLoaded(name) {
  if (!window.korvanLoaded.includes(name))
    window.korvanLoaded.push(name);
}
