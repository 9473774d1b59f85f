// web/show_loading.js: fetches the show's files for the page: the clouds gzipped where the site
// has them so (decoded by the browser's DecompressionStream, the same bytes out), with progress,
// or made in a worker where the site's default_clouds.txt says the page makes them; and the list
// of the files taken so far (window.korvanLoaded).
'use strict';

window.korvanLoaded = [];
// The clouds this page made itself, as korvan-assets makes them.
window.korvanMade = [];
// The show's two clouds, in the order a site's default_clouds.txt lists them.
const showClouds = ['tokyo.bin', 'tower.bin'];

// Reads a stream to its end, calling progress(bytes so far) as it comes; rejects where the
// stream fails.
async function readStream(stream, progress = () => {}) {
  const reader = stream.getReader();
  const parts = [];
  let got = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done)
      break;
    parts.push(value);
    got += value.byteLength;
    progress(got);
  }
  const bytes = new Uint8Array(got);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes;
}

// Reads a response's body, calling progress(bytes so far, bytes in all or 0) as it comes.
async function readBody(response, progress) {
  const total = Number(response.headers.get('Content-Length')) || 0;
  if (!response.body)
    return new Uint8Array(await response.arrayBuffer());
  return readStream(response.body, got => progress(got, total));
}

// The bytes a gzip holds; rejects where the gzip is damaged or cut short. Read by a reader of our
// own: Firefox, reading it through a Response, also reports the failure as an uncaught error.
function gunzip(bytes) {
  return readStream(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')));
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

// The clouds the site's page makes itself, from its default_clouds.txt (written by korvan-publish):
// {made: a Set of names, problem: why the list was not taken, or ''}. A site without the file
// makes none (its clouds are fetched); a list naming anything but the two clouds is refused whole.
async function cloudsMadeHere() {
  const response = await fetchOrNull('default_clouds.txt');
  if (!response)
    return {made: new Set(), problem: ''};
  try {
    const names = (await response.text()).split('\n').map(line => line.trim())
      .filter(line => line && !line.startsWith('#'));
    const unknown = names.filter(name => !showClouds.includes(name));
    if (unknown.length)
      return {made: new Set(), problem: `default_clouds.txt names ${unknown.join(', ')}, ` +
                                         'which this page cannot make: the clouds are fetched instead.'};
    return {made: new Set(names), problem: ''};
  } catch {
    return {made: new Set(), problem: 'default_clouds.txt could not be read: the clouds are fetched instead.'};
  }
}

// One of the default clouds, made by a worker of its own (cloud_maker_worker.js): {bytes, why}.
function makeCloud(name) {
  return new Promise(done => {
    const worker = new Worker('cloud_maker_worker.js');
    const finish = answer => {
      worker.terminate();
      done(answer);
    };
    worker.onmessage = ({data}) => {
      if (data.error)
        return finish({bytes: null, why: `${name} could not be made in this page (${data.error})`});
      console.log(`made ${name}: ${data.bytes.length} bytes in ${Math.round(data.ms)} ms`);
      finish({bytes: data.bytes, why: ''});
    };
    worker.onerror = event => {
      event.preventDefault();
      finish({bytes: null, why: `${name} could not be made in this page (its worker did not start)`});
    };
    worker.postMessage({name});
  });
}

// One of the show's files for the page, made where made (a Set of names) holds it, fetched
// otherwise: {bytes, why}, bytes null with the reason in why when it cannot be had.
async function obtainShowFile(name, made, progress = () => {}) {
  if (made.has(name)) {
    const answer = await makeCloud(name);
    if (answer.bytes && !window.korvanMade.includes(name))
      window.korvanMade.push(name);
    return answer;
  }
  const bytes = await fetchShowFile(name, progress);
  return {bytes, why: bytes ? '' : `${name} could not be fetched`};
}

// The show file (show.json), where the site has one, into the module's file system before the
// first korvan_load; false when the site has none.
async function fetchShowPlan(korvan) {
  const bytes = await fetchShowFile('show.json');
  if (!bytes)
    return false;
  noteLoaded('show.json');
  korvan.FS.writeFile('show.json', bytes);
  return true;
}

// What the module found wrong with show.json at its last reading, or ''.
function showPlanProblem(korvan) {
  return korvan.UTF8ToString(korvan._korvan_show_problem());
}

// The cloud files the show draws beyond tokyo.bin and tower.bin (named by show.json).
function furtherClouds(korvan) {
  return korvan.UTF8ToString(korvan._korvan_show_clouds()).split('\n').filter(Boolean);
}

// Fetches the further clouds the show names that are not in the module's file system yet (names
// given by hand are kept), into it; the notes on those that could not be had.
async function fetchFurtherClouds(korvan, givenByHand) {
  const notes = [];
  for (const name of furtherClouds(korvan)) {
    if (givenByHand.has(name))
      continue;
    const bytes = await fetchShowFile(name);
    if (!bytes) {
      notes.push(`${name} (named by show.json) could not be fetched: its scenes are drawn without it.`);
      continue;
    }
    noteLoaded(name);
    korvan.FS.writeFile(name, bytes, {canOwn: true});
  }
  return notes;
}
