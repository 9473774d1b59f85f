// web/flight_preview.js: the flight editor's preview: the show's module in a worker
// (flight_preview_worker.js) draws the moment asked for onto the #preview canvas. While a moment
// is drawn the page goes on; a moment asked for meanwhile waits, and only the latest asked is
// drawn next. It also tells the camera's ways over the show.
'use strict';

function createPreview(canvas) {
  const worker = new Worker('flight_preview_worker.js');
  const context = canvas.getContext('2d');
  const answers = new Map();
  let asked = 0;
  let drawing = false;
  let waiting = null;  // {ms, askedAt}: the latest moment asked for while one was drawn
  // Each still shown: {ms, askedAt, shownAt, drawMs}, for the scrub benchmark.
  window.korvanPreviewShown = [];

  const request = message => new Promise(done => {
    const id = ++asked;
    answers.set(id, done);
    worker.postMessage({...message, id});
  });

  const drawNext = () => {
    if (drawing || !waiting)
      return;
    const {ms, askedAt} = waiting;
    waiting = null;
    drawing = true;
    request({type: 'still', ms}).then(still => {
      drawing = false;
      context.putImageData(new ImageData(still.rgba, still.width, still.height), 0, 0);
      canvas.dataset.ms = String(still.ms);
      window.korvanPreviewShown.push({ms, askedAt, shownAt: performance.now(), drawMs: still.drawMs});
      drawNext();
    });
  };

  worker.onmessage = ({data}) => {
    if (data.type === 'debug') {
      console.log(data.text);
      return;
    }
    const done = answers.get(data.id);
    answers.delete(data.id);
    if (done)
      done(data);
  };

  return {
    // Files [{name, bytes}] written into the module's file system and loaded (show.json alone:
    // read again); resolves to {loaded: korvan_load's answer, lengthMs: the show's length,
    // problem: what is wrong with show.json, or ''}.
    give: files => request({files}),
    // The moment at ms drawn as soon as the worker is free.
    show: ms => {
      waiting = {ms: Math.max(0, Math.round(ms)), askedAt: performance.now()};
      drawNext();
    },
    // Where the camera is at ms: {scene, eye, look}, scene -1 in none.
    camera: ms => request({type: 'camera', ms: Math.round(ms)}),
    // The camera every stepMs up to lengthMs: [{ms, scene, eye, look}].
    ways: (lengthMs, stepMs) => request({type: 'ways', lengthMs, stepMs}).then(answer => answer.samples),
    // Resolves once every moment asked for is on the canvas.
    settled: () => new Promise(function check(done) {
      if (!drawing && !waiting)
        done();
      else
        setTimeout(() => check(done), 10);
    }),
  };
}

// Plays the show in the preview from `from` seconds with the music (decoded audio, or null) in
// step: the audio's clock drives the moments drawn; tick(seconds) is told each display frame.
// Returns stop().
function playFromHere(preview, music, from, lengthSeconds, tick) {
  let audio = null, source = null, startedAt = performance.now();
  if (music && from < music.duration) {
    audio = new AudioContext();
    source = audio.createBufferSource();
    source.buffer = music;
    source.connect(audio.destination);
    source.start(0, from);
  }
  const begun = audio ? audio.currentTime : 0;
  let running = true;
  const stop = () => {
    running = false;
    if (source)
      source.stop();
    if (audio)
      audio.close();
  };
  const frame = () => {
    if (!running)
      return;
    const seconds = from + (audio ? audio.currentTime - begun : (performance.now() - startedAt) / 1000);
    if (seconds > lengthSeconds) {
      stop();
      tick(lengthSeconds, true);
      return;
    }
    preview.show(seconds * 1000);
    tick(seconds, false);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return stop;
}
