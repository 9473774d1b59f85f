// web/flight_editor.js: the flight editor on the making page: the show's files for its views and
// preview, the playhead, clicks and drags on the views, and the show handed to the preview's
// module after each change (which then tells the camera's ways to draw).
'use strict';

const flight = {
  clouds: {},      // by the show file's cloud name: {name, title, points, extent, bytes}
  music: null,     // the decoded music, for the waveform and Play from here
  ways: [],        // the camera every wayStepMs: [{ms, scene, eye, look}]
  warnings: [],    // per scene: {stretches: [{from, to}] in ms}, from the plan
  chosen: null,    // {scene, key}
  height: null,    // the eye's height for the next keys, chosen in the side view
  shown: 'city',   // the cloud the views show
  stop: null,      // stops Play from here
  lengthMs: 0,     // the show's length, as the module reads the show
};
const flightElement = id => document.getElementById(id);
const playhead = flightElement('playhead');
const preview = createPreview(flightElement('preview'));
const planCheck = createPlanCheck(told => {
  flight.warnings = warnedStretches(told.warnings);
  const box = flightElement('flight-warnings');
  const lines = told.errors.length ? told.errors : told.warnings;
  box.hidden = !lines.length;
  box.textContent = lines.join('\n');
  // The plan's lines and the show file they are for, for tests.
  window.korvanPlan = {lines: told.lines, show: told.show, planMs: told.planMs};
  drawFlight();
});
const topView = createFlightView(flightElement('flight-top'), [0, 2], 'from above');
const sideView = createFlightView(flightElement('flight-side'), [0, 1], 'from the side');
// The ways are sampled this often for the views (the plan marks each second of them).
const wayStepMs = 50;

const cloudFiles = {tower: 'tower.bin', city: 'tokyo.bin'};
const cloudFileOf = name => cloudFiles[name] || name;

function sayFlight(text, refused = false) {
  const line = flightElement('flight-status');
  line.textContent = text;
  line.classList.toggle('refused', refused);
}

// The show's length as the module has it (58 s until it has read the show).
const showSeconds = () => (flight.lengthMs || 58000) / 1000;

const playheadSeconds = () => Math.max(0, Number(playhead.value) || 0);

// The cloud to show: the one of the scene playing at the playhead, else the one shown before.
function shownCloud() {
  const k = sceneIndexAt(window.korvanShow, playheadSeconds());
  if (k >= 0)
    flight.shown = window.korvanShow.scenes[k].cloud;
  return flight.clouds[flight.shown] ||
         {name: flight.shown, title: flight.shown, points: null, extent: {low: [-1, -1, -1], high: [1, 1, 1]}};
}

function drawFlight() {
  const show = window.korvanShow;
  const cloud = shownCloud();
  const ways = [], handles = [], framing = [];
  show.scenes.forEach((scene, k) => {
    if (scene.cloud !== cloud.name)
      return;
    const samples = flight.ways.filter(sample => sample.scene === k);
    ways.push({samples, stretches: (flight.warnings[k] || {stretches: []}).stretches});
    for (const sample of samples)
      framing.push(sample.eye, sample.look);
    if (isKeyed(scene))
      scene.camera.keys.forEach((key, index) => handles.push({scene: k, index, key}));
  });
  const state = {cloud, ways, handles, framing, chosen: flight.chosen, height: flight.height,
                 framingKey: `${cloud.name}|${flight.ways.length > 0}`};
  topView.draw(state);
  sideView.draw(state);
  flightTimeline.draw({show, playhead: playheadSeconds(), chosen: flight.chosen, music: flight.music,
                       length: showSeconds()});
  showKeyFields();
}

function seek(seconds) {
  playhead.value = String(Math.round(seconds * 1000) / 1000);
  preview.show(seconds * 1000);
  drawFlight();
}

const flightTimeline = createTimeline(flightElement('flight-timeline'), {
  seek,
  chooseKey: (scene, key) => {
    flight.chosen = {scene, key};
    beginShowGesture();
  },
  moveKey: (k, i, seconds) => moveShowGesture(show => {
    const scene = show.scenes[k];
    const key = scene.camera.keys[i];
    key.at = tidy(Math.max(scene.from, Math.min(scene.to, seconds)));
    sortKeys(scene);
    flight.chosen = {scene: k, key: scene.camera.keys.indexOf(key)};
  }),
  endMove: endShowGesture,
});

// The show as show.json's bytes.
function showFileBytes() {
  return new TextEncoder().encode(`${JSON.stringify(window.korvanShow, null, 2)}\n`);
}

// The preview's module is given the show after each change, one at a time: a change made while
// one is taken in waits, and only the latest goes next. Then the ways are asked for again and the
// moment drawn anew.
const showSync = {busy: false, again: false};
async function syncShow() {
  if (showSync.busy) {
    showSync.again = true;
    return;
  }
  showSync.busy = true;
  do {
    showSync.again = false;
    const bytes = showFileBytes();
    planCheck.check(bytes);
    const {lengthMs, problem} = await preview.give([{name: 'show.json', bytes}]);
    // The module's reader says whether the file plays (it then plays the built-in show).
    flightElement('flight-problem').textContent = problem ? `show.json: ${problem}` : '';
    flight.lengthMs = lengthMs;
    flight.ways = await preview.ways(lengthMs, wayStepMs);
    preview.show(playheadSeconds() * 1000);
    drawFlight();
  } while (showSync.again);
  showSync.busy = false;
  window.korvanShowSynced = (window.korvanShowSynced || 0) + 1;
}

// A cloud for the views and the preview (file name as the show's folder has it, its bytes).
function takeFlightCloud(file, bytes) {
  const name = Object.keys(cloudFiles).find(key => cloudFiles[key] === file) || file;
  const points = cloudPoints(bytes);
  flight.clouds[name] = {name, title: name, points, extent: points && points.count ? cloudExtent(points) :
                         {low: [-1, -1, -1], high: [1, 1, 1]}};
}

// A cloud made on the page: shown in the views and drawn in the preview.
async function flightCloudMade(file, bytes) {
  takeFlightCloud(file, bytes);
  planCheck.clouds([{name: file, bytes}]);
  await preview.give([{name: file, bytes}]);
  syncShow();
}

// The pixel of a view as world coordinates along its two axes.
const viewWorld = (view, event) => toWorld(view.frame, ...view.pixelOf(event));

// A click from above adds a key there at the playhead's moment to the scene playing then.
async function addKeyAtPixel(px, py) {
  const t = playheadSeconds();
  const k = sceneIndexAt(window.korvanShow, t);
  if (k < 0) {
    sayFlight(`No scene plays at ${t} s: make a scene there first.`, true);
    return;
  }
  const [x, z] = toWorld(topView.frame, px, py);
  const scene = window.korvanShow.scenes[k];
  const cloud = flight.clouds[scene.cloud];
  const middle = cloudMiddle(cloud ? cloud.extent : {low: [-1, -1, -1], high: [1, 1, 1]});
  let named = null;
  if (!isKeyed(scene) || !scene.camera.keys.length) {
    const camera = await preview.camera(t * 1000);
    named = camera.scene === k && !isKeyed(scene) ? camera : null;
  }
  let index = 0;
  changeShow(show => {
    index = addKeyByClick(show, k, t, x, z, {height: flight.height, middle: middle,
                                             namedLook: named && named.look, namedEye: named && named.eye});
  });
  flight.chosen = {scene: k, key: index};
  sayFlight(`Key ${index + 1} of scene ${k} at ${tidy(t)} s.`);
  drawFlight();
}

// Presses on a view: a handle is dragged (from above its x and z, from the side its height); a
// click elsewhere from above adds a key, from the side chooses the next keys' height.
function takePresses(view, fromAbove) {
  const canvas = view.canvas;
  canvas.addEventListener('pointerdown', event => {
    if (!view.frame)
      return;
    const [px, py] = view.pixelOf(event);
    const handles = [];
    window.korvanShow.scenes.forEach((scene, k) => {
      if (scene.cloud === flight.shown && isKeyed(scene))
        scene.camera.keys.forEach((key, index) => handles.push({scene: k, index, key}));
    });
    const hit = handleAt(view.frame, handles, px, py, flight.chosen);
    canvas.setPointerCapture(event.pointerId);
    if (hit) {
      flight.chosen = {scene: hit.handle.scene, key: hit.handle.index};
      beginShowGesture();
      const move = moved => {
        const [u, v] = viewWorld(view, moved);
        moveShowGesture(show => {
          const point = show.scenes[hit.handle.scene].camera.keys[hit.handle.index][hit.part];
          if (fromAbove) {
            point[0] = tidy(u);
            point[2] = tidy(v);
          } else {
            point[1] = tidy(v);
          }
        });
      };
      canvas.addEventListener('pointermove', move);
      canvas.addEventListener('pointerup', () => {
        canvas.removeEventListener('pointermove', move);
        endShowGesture();
        drawFlight();
      }, {once: true});
      drawFlight();
      return;
    }
    canvas.addEventListener('pointerup', up => {
      const [ux, uy] = view.pixelOf(up);
      if (Math.hypot(ux - px, uy - py) > 4)
        return;
      if (fromAbove) {
        addKeyAtPixel(px, py);
      } else {
        flight.height = tidy(toWorld(view.frame, px, py)[1]);
        sayFlight(`The next keys' eyes at height ${flight.height} (y grows downwards).`);
        drawFlight();
      }
    }, {once: true});
  });
}

function deleteChosenKey() {
  const chosen = flight.chosen;
  if (!chosen)
    return;
  changeShow(show => {
    const scene = show.scenes[chosen.scene];
    if (scene && isKeyed(scene))
      scene.camera.keys.splice(chosen.key, 1);
  });
  flight.chosen = null;
  drawFlight();
}

function togglePlay() {
  const button = flightElement('play-here');
  if (flight.stop) {
    flight.stop();
    flight.stop = null;
    button.textContent = 'Play from here';
    return;
  }
  button.textContent = 'Stop';
  const length = showSeconds();
  flight.stop = playFromHere(preview, flight.music, playheadSeconds(), length, (seconds, over) => {
    playhead.value = seconds.toFixed(3);
    flightTimeline.draw({show: window.korvanShow, playhead: seconds, chosen: flight.chosen,
                         music: flight.music, length});
    if (over) {
      flight.stop = null;
      button.textContent = 'Play from here';
    }
  });
}

// The show's files as this page has them (made here, else served or made as the site makes them).
async function startFlightEditor() {
  const {made} = await cloudsMadeHere();
  const files = [];
  for (const name of ['tower.bin', 'tokyo.bin', 'logo.png']) {
    const {bytes} = await obtainShowFile(name, made);
    if (!bytes)
      continue;
    if (name.endsWith('.bin'))
      takeFlightCloud(name, bytes);
    files.push({name, bytes});
  }
  planCheck.clouds(files.filter(file => file.name.endsWith('.bin')));
  // The module measures a show as long as the music from the music's own file.
  const music = await obtainShowFile('music.mp3', made);
  if (music.bytes)
    files.push({name: 'music.mp3', bytes: music.bytes.slice()});
  planCheck.clouds(files.filter(file => file.name === 'music.mp3'));
  await preview.give(files);
  if (music.bytes) {
    try {
      flight.music = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(music.bytes.buffer);
    } catch {
      flight.music = null;
    }
  }
  await syncShow();
  document.title = document.title === 'korvan: make your show' ? 'korvan: editor ready' : document.title;
  flightElement('preview').dataset.ready = 'true';
}

takePresses(topView, true);
takePresses(sideView, false);
playhead.addEventListener('input', () => seek(playheadSeconds()));
flightElement('play-here').onclick = togglePlay;
flightElement('undo').onclick = undoShow;
flightElement('redo').onclick = redoShow;
flightElement('delete-key').onclick = deleteChosenKey;
document.addEventListener('keydown', event => {
  if (event.target.closest && event.target.closest('input, select, textarea'))
    return;
  const mod = event.ctrlKey || event.metaKey;
  if (mod && event.key.toLowerCase() === 'z') {
    event.preventDefault();
    (event.shiftKey ? redoShow : undoShow)();
  } else if (mod && event.key.toLowerCase() === 'y') {
    event.preventDefault();
    redoShow();
  } else if (event.key === 'Delete' || event.key === 'Backspace') {
    deleteChosenKey();
  }
});
onShowChange(() => {
  drawFlight();
  syncShow();
});
