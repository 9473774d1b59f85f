// web/cloud_maker_worker.js: makes one of the default clouds off the page's thread, with the
// generator korvan-assets uses (korvan-content.wasm): asked {name: 'tower.bin' or 'tokyo.bin'},
// it answers {bytes, ms} with the cloud file's bytes, or {error} saying why there are none.
'use strict';

// WebKitGTK's compiler (2.50) now and then makes a different cloud as it takes a long loop over
// from its interpreter (a few points more or fewer, or an abort), never twice alike: a cloud is
// given once two makings agree.
const makings = 3;

// One making with the module content (started anew after an abort): the bytes, or an Error.
function makeOnce(content, tower) {
  const sizeAt = content._malloc(4);
  const at = sizeAt && content._korvan_make_cloud(tower ? 1 : 0, sizeAt);
  if (!at) {
    content._free(sizeAt);
    return new Error('the browser gave too little memory');
  }
  const bytes = content.HEAPU8.slice(at, at + content.HEAPU32[sizeAt >> 2]);
  content._free(at);
  content._free(sizeAt);
  return bytes;
}

// Two makings' bytes (each a whole buffer of its own), compared four at a time.
function sameBytes(a, b) {
  if (a.length !== b.length)
    return false;
  const words = a.length >> 2;
  const [wordsA, wordsB] = [a, b].map(bytes => new Uint32Array(bytes.buffer, 0, words));
  for (let i = 0; i < words; ++i)
    if (wordsA[i] !== wordsB[i])
      return false;
  for (let i = words * 4; i < a.length; ++i)
    if (a[i] !== b[i])
      return false;
  return true;
}

self.onmessage = async event => {
  const name = event.data && event.data.name;
  try {
    if (name !== 'tower.bin' && name !== 'tokyo.bin')
      throw new Error(`${name} is none of the clouds this page makes`);
    const started = performance.now();
    importScripts('korvan-content.js');
    const made = [];
    let content = null;
    let failure = null;
    for (let i = 0; i < makings; ++i) {
      let bytes;
      try {
        content = content || await createKorvanContent();
        bytes = makeOnce(content, name === 'tower.bin');
      } catch (error) {
        // An abort leaves the module unusable: the next making starts another.
        content = null;
        bytes = error;
      }
      if (bytes instanceof Error) {
        failure = bytes;
        continue;
      }
      if (made.some(other => sameBytes(other, bytes))) {
        postMessage({bytes, ms: performance.now() - started}, [bytes.buffer]);
        return;
      }
      made.push(bytes);
    }
    throw failure && made.length < 2 ? failure
      : new Error(`${name} came out different each time it was made`);
  } catch (error) {
    postMessage({error: String(error && error.message || error)});
  }
};
