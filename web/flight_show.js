// web/flight_show.js: the show file the flight editor works on, window.korvanShow (an object shaped
// as show.json), its edits as undoable steps, and the keys a click makes.
'use strict';

// The show played without a show file, as its file would say it.
function defaultShow() {
  return {
    'korvan-show': 1,
    length: 58,
    scenes: [
      {from: 0, to: 18, cloud: 'tower', camera: 'tower-orbit', logo: true},
      {from: 18, to: 38, cloud: 'city', camera: 'city-flight'},
      {from: 38, to: 58, cloud: 'city', camera: 'city-into-white'},
    ],
  };
}

window.korvanShow = defaultShow();
const showHistory = {undo: [], redo: [], listeners: [], gesture: null};

// Whether the show differs from the one played without a show file.
const showIsEdited = () => JSON.stringify(window.korvanShow) !== JSON.stringify(defaultShow());

function onShowChange(listener) {
  showHistory.listeners.push(listener);
}

function announceShow() {
  for (const listener of showHistory.listeners)
    listener(window.korvanShow);
}

// One undoable step: edit(show) changes a copy of the show in place. A step that changes nothing
// is not kept.
function changeShow(edit) {
  const before = JSON.stringify(window.korvanShow);
  const next = JSON.parse(before);
  edit(next);
  if (JSON.stringify(next) === before)
    return;
  showHistory.undo.push(before);
  showHistory.redo = [];
  window.korvanShow = next;
  announceShow();
}

// A drag is one step however many moves it makes: each move edits the show as it was when the
// drag began.
function beginShowGesture() {
  showHistory.gesture = JSON.stringify(window.korvanShow);
}

function moveShowGesture(edit) {
  if (showHistory.gesture === null)
    return;
  const next = JSON.parse(showHistory.gesture);
  edit(next);
  window.korvanShow = next;
  announceShow();
}

function endShowGesture() {
  const before = showHistory.gesture;
  showHistory.gesture = null;
  if (before !== null && before !== JSON.stringify(window.korvanShow)) {
    showHistory.undo.push(before);
    showHistory.redo = [];
  }
}

function stepHistory(from, to) {
  if (!from.length)
    return;
  to.push(JSON.stringify(window.korvanShow));
  window.korvanShow = JSON.parse(from.pop());
  announceShow();
}

const undoShow = () => stepHistory(showHistory.undo, showHistory.redo);
const redoShow = () => stepHistory(showHistory.redo, showHistory.undo);

// A show opened from a file replaces the one edited, as one undoable step.
function replaceShow(show) {
  changeShow(edited => {
    for (const name of Object.keys(edited))
      delete edited[name];
    Object.assign(edited, show);
  });
}

// The scene playing at t seconds: the last in the list with from < t <= to; -1 in none.
function sceneIndexAt(show, t) {
  for (let k = show.scenes.length - 1; k >= 0; --k)
    if (t > show.scenes[k].from && t <= show.scenes[k].to)
      return k;
  return -1;
}

// World coordinates and moments are kept to a thousandth, so the file reads as typed.
const tidy = value => Math.round(value * 1000) / 1000;
const tidyPoint = point => point.map(tidy);

function isKeyed(scene) {
  return typeof scene.camera === 'object' && Array.isArray(scene.camera.keys);
}

// Keys stay in order of their moments.
function sortKeys(scene) {
  scene.camera.keys.sort((a, b) => a.at - b.at);
}

// A key added by a click at (x, z) from above, at t seconds, in scene k: its eye's height the
// one given (the side view's), else the key before's, else (a scene's first key) the named
// path's eye's at that moment, or a height over the cloud; looking where the key before looks,
// else where the named path looked then, or at the cloud's middle. A key at that very moment is
// moved there instead. Returns the key's index in its scene.
function addKeyByClick(show, k, t, x, z, {height, middle, namedLook, namedEye}) {
  const scene = show.scenes[k];
  const at = tidy(t);
  if (!isKeyed(scene))
    scene.camera = {keys: []};
  const keys = scene.camera.keys;
  const before = keys.filter(key => key.at <= at).pop() || null;
  const y = height ?? (before ? before.eye[1] : namedEye ? namedEye[1] : middle.above);
  const look = before ? before.look : namedLook || middle.point;
  const same = keys.find(key => key.at === at);
  if (same) {
    same.eye = tidyPoint([x, y, z]);
    return keys.indexOf(same);
  }
  const key = {at, eye: tidyPoint([x, y, z]), look: tidyPoint(look)};
  keys.push(key);
  sortKeys(scene);
  return keys.indexOf(key);
}
