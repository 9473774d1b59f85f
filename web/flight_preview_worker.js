// web/flight_preview_worker.js: the show's module (one thread) off the page's thread for the
// flight editor: it takes the show's files, draws the still of a moment and tells where the
// camera is over the show, each asked for in a message and answered in one.
'use strict';

importScripts('korvan-single.js');

let frame = null;
const starting = createKorvan({
  clockMs: () => 0,
  // The still's pixels are copied out of the module's memory, to be handed to the page.
  showFrame: (rgba, width, height) => { frame = {rgba: new Uint8ClampedArray(rgba), width, height}; },
  debugText: text => postMessage({type: 'debug', text: text.replace(/\n$/, '')}),
  locateFile: name => name,
});

// The camera every stepMs of the show up to lengthMs: {ms, scene, eye, look} for each moment in a
// scene.
function cameraWays(korvan, lengthMs, stepMs) {
  const out = korvan._malloc(6 * 8);
  const samples = [];
  for (let ms = stepMs; ms <= lengthMs + stepMs - 1; ms += stepMs) {
    const at = Math.min(ms, lengthMs);
    const scene = korvan._korvan_camera_at(at, out);
    if (scene >= 0) {
      const values = korvan.HEAPF64.slice(out / 8, out / 8 + 6);
      samples.push({ms: at, scene, eye: [...values.subarray(0, 3)], look: [...values.subarray(3, 6)]});
    }
  }
  korvan._free(out);
  return samples;
}

onmessage = async ({data}) => {
  const korvan = await starting;
  if (data.files) {
    for (const {name, bytes} of data.files)
      korvan.FS.writeFile(name, bytes);
    // A show file alone is read again without loading the clouds anew.
    const showAlone = data.files.length === 1 && data.files[0].name === 'show.json';
    const loaded = showAlone ? 0 : korvan._korvan_load();
    const lengthMs = korvan._korvan_read_show();
    postMessage({type: 'loaded', id: data.id, loaded, lengthMs,
                 problem: korvan.UTF8ToString(korvan._korvan_show_problem())});
  } else if (data.type === 'still') {
    const began = performance.now();
    korvan._korvan_still(data.ms);
    postMessage({type: 'still', ms: data.ms, id: data.id, drawMs: performance.now() - began, ...frame},
                [frame.rgba.buffer]);
  } else if (data.type === 'camera') {
    const out = korvan._malloc(6 * 8);
    const scene = korvan._korvan_camera_at(data.ms, out);
    const values = [...korvan.HEAPF64.slice(out / 8, out / 8 + 6)];
    korvan._free(out);
    postMessage({type: 'camera', id: data.id, scene, eye: values.slice(0, 3), look: values.slice(3)});
  } else if (data.type === 'ways') {
    postMessage({type: 'ways', id: data.id, samples: cameraWays(korvan, data.lengthMs, data.stepMs)});
  }
};
