// web/flight_panel.js: the flight editor's fields: the scenes (from, to, cloud, camera, logo,
// fades), new scenes, the length, the chosen key's moment and points, Save show and Open show.
'use strict';

const namedCameras = ['tower-orbit', 'city-flight', 'city-into-white'];

// A fade as typed: a number ("0.5"), or moments and values ("38 0, 58 1"); '' for none. Null
// where the words are neither.
function fadeFromText(text) {
  const words = text.trim();
  if (words === '')
    return '';
  if (/^-?[\d.]+(e-?\d+)?$/i.test(words))
    return Number(words);
  const pairs = words.split(',').map(pair => pair.trim().split(/\s+/).map(Number));
  return pairs.every(pair => pair.length === 2 && pair.every(Number.isFinite)) ? pairs : null;
}

function fadeAsText(fade) {
  if (fade === undefined)
    return '';
  return Array.isArray(fade) ? fade.map(pair => pair.join(' ')).join(', ') : String(fade);
}

function field(type, value, change, attributes = {}) {
  const input = document.createElement(type === 'select' ? 'select' : 'input');
  if (type !== 'select')
    input.type = type;
  Object.assign(input, attributes);
  if (type === 'checkbox')
    input.checked = value;
  else if (type !== 'select')
    input.value = value;
  input.onchange = () => change(input);
  return input;
}

function choice(options, value, change) {
  const select = field('select', value, change);
  for (const option of options)
    select.add(new Option(option, option, false, option === value));
  return select;
}

function cell(row, ...children) {
  const td = row.insertCell();
  td.append(...children);
  return td;
}

function editScene(k, edit) {
  changeShow(show => edit(show.scenes[k]));
}

function sceneRow(table, scene, k) {
  const row = table.insertRow();
  const number = (value, key) => field('number', value, input => {
    const seconds = Number(input.value);
    if (Number.isFinite(seconds) && seconds >= 0)
      editScene(k, edited => { edited[key] = tidy(seconds); });
  }, {step: 'any', min: 0});
  cell(row, String(k));
  cell(row, number(scene.from, 'from'));
  cell(row, number(scene.to, 'to'));
  const clouds = [...new Set(['tower', 'city', scene.cloud])];
  cell(row, choice(clouds, scene.cloud, input => editScene(k, edited => { edited.cloud = input.value; })));
  const camera = isKeyed(scene) ? 'keyed' : scene.camera;
  cell(row, choice([...namedCameras, 'keyed'], camera, input => editScene(k, edited => {
    if (input.value !== 'keyed')
      edited.camera = input.value;
    else if (!isKeyed(edited))
      edited.camera = {keys: []};
  })));
  cell(row, field('checkbox', scene.logo === true, input => editScene(k, edited => {
    if (input.checked)
      edited.logo = true;
    else
      delete edited.logo;
  })));
  for (const fade of ['opacity', 'background'])
    cell(row, field('text', fadeAsText(scene[fade]), input => {
      const value = fadeFromText(input.value);
      if (value === null) {
        sayFlight(`The ${fade} is a number, or moments and values: "38 0, 58 1".`, true);
        return;
      }
      editScene(k, edited => {
        if (value === '')
          delete edited[fade];
        else
          edited[fade] = value;
      });
    }, {size: 12, placeholder: 'its own'}));
  const remove = document.createElement('button');
  remove.textContent = 'Delete';
  remove.onclick = () => changeShow(show => { show.scenes.splice(k, 1); });
  cell(row, remove);
}

function showSceneTable(show) {
  const table = document.getElementById('scenes');
  while (table.rows.length > 1)
    table.deleteRow(1);
  show.scenes.forEach((scene, k) => sceneRow(table, scene, k));
  const length = document.getElementById('length');
  const music = document.getElementById('length-music');
  music.checked = show.length === 'music';
  length.disabled = music.checked;
  length.value = music.checked ? '' : String(show.length);
}

// A new scene of the city from the playhead, ten seconds long (its camera a named path until
// its first key).
function newScene() {
  const from = tidy(playheadSeconds());
  changeShow(show => {
    show.scenes.push({from, to: tidy(from + 10), cloud: 'city', camera: 'city-flight'});
    if (show.length !== 'music' && show.length < from + 10)
      show.length = tidy(from + 10);
  });
}

// The chosen key's moment and points, typed.
function showKeyFields() {
  const box = document.getElementById('key');
  const chosen = flight.chosen;
  const scene = chosen && window.korvanShow.scenes[chosen.scene];
  const key = scene && isKeyed(scene) && scene.camera.keys[chosen.key];
  box.hidden = !key;
  document.getElementById('delete-key').disabled = !key;
  if (!key)
    return;
  const set = (name, value) => {
    const input = document.getElementById(name);
    if (document.activeElement !== input)
      input.value = String(value);
  };
  set('key-at', key.at);
  ['x', 'y', 'z'].forEach((axis, a) => {
    set(`key-eye-${axis}`, key.eye[a]);
    set(`key-look-${axis}`, key.look[a]);
  });
  document.getElementById('key-title').textContent = `Key ${chosen.key + 1} of scene ${chosen.scene}`;
}

function typedKeyField(id, edit) {
  document.getElementById(id).onchange = event => {
    const value = Number(event.target.value);
    const chosen = flight.chosen;
    if (!chosen || !Number.isFinite(value))
      return;
    changeShow(show => {
      const scene = show.scenes[chosen.scene];
      const key = scene.camera.keys[chosen.key];
      edit(key, tidy(value), scene);
      sortKeys(scene);
      flight.chosen = {scene: chosen.scene, key: scene.camera.keys.indexOf(key)};
    });
  };
}

// Downloads show.json; window.korvanShowSaved holds its text.
function saveShow() {
  const bytes = showFileBytes();
  window.korvanShowSaved = new TextDecoder().decode(bytes);
  offerDownload(new Blob([bytes], {type: 'application/json'}), 'show.json');
  sayFlight('Saved show.json: put it beside the clouds, the logo and the music.');
}

// A show.json dropped or picked. Whether the show in it plays is the module's to say; here it
// must at least be a show file's JSON.
async function openShow(file) {
  let show;
  try {
    show = JSON.parse(await file.text());
  } catch (error) {
    sayFlight(`${file.name}: not JSON (${error.message}); the show edited stays.`, true);
    return;
  }
  if (!show || show['korvan-show'] !== 1 || !Array.isArray(show.scenes)) {
    sayFlight(`${file.name}: not a show file ("korvan-show": 1 and its scenes); the show edited stays.`, true);
    return;
  }
  flight.chosen = null;
  replaceShow(show);
  sayFlight(`Opened ${file.name}.`);
}

typedKeyField('key-at', (key, value, scene) => { key.at = Math.max(scene.from, Math.min(scene.to, value)); });
['x', 'y', 'z'].forEach((axis, a) => {
  typedKeyField(`key-eye-${axis}`, (key, value) => { key.eye[a] = value; });
  typedKeyField(`key-look-${axis}`, (key, value) => { key.look[a] = value; });
});
document.getElementById('new-scene').onclick = newScene;
document.getElementById('save-show').onclick = saveShow;
document.getElementById('open-show').onchange = event => {
  if (event.target.files[0])
    openShow(event.target.files[0]);
};
document.getElementById('length').onchange = event => {
  const seconds = Number(event.target.value);
  if (Number.isFinite(seconds) && seconds > 0)
    changeShow(show => { show.length = tidy(seconds); });
};
document.getElementById('length-music').onchange = event => changeShow(show => {
  show.length = event.target.checked ? 'music' : tidy(Math.max(...show.scenes.map(scene => scene.to), 1));
});
onShowChange(showSceneTable);
showSceneTable(window.korvanShow);
