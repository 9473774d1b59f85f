// web/cloud_maker_worker.js: makes one of the default clouds off the page's thread, with the
// generator korvan-assets uses (korvan-content.wasm): asked {name: 'tower.bin' or 'tokyo.bin'},
// it answers {bytes, ms} with the cloud file's bytes, or {error} saying why there are none.
'use strict';

self.onmessage = async event => {
  const name = event.data && event.data.name;
  try {
    if (name !== 'tower.bin' && name !== 'tokyo.bin')
      throw new Error(`${name} is none of the clouds this page makes`);
    const started = performance.now();
    importScripts('korvan-content.js');
    const content = await createKorvanContent();
    const sizeAt = content._malloc(4);
    const at = content._korvan_make_cloud(name === 'tower.bin' ? 1 : 0, sizeAt);
    if (!at)
      throw new Error('the browser gave too little memory');
    const bytes = content.HEAPU8.slice(at, at + content.HEAPU32[sizeAt >> 2]);
    content._free(at);
    content._free(sizeAt);
    postMessage({bytes, ms: performance.now() - started}, [bytes.buffer]);
  } catch (error) {
    postMessage({error: String(error && error.message || error)});
  }
};
