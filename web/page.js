// web/page.js: the page around the show: the module for this page, the files (fetched or made by
// show_loading.js, the first scene's before Play, the music and the city after), the poster, the
// clock, the music, the keys, the end. The frames' way to the canvas is web/frame_view.js's.
'use strict';

const showFiles = ['tokyo.bin', 'tower.bin', 'logo.png', 'music.mp3'];
const params = new URLSearchParams(location.search);
const canvas = document.getElementById('show');
const view = createFrameView(canvas);
const panel = document.getElementById('panel');
const playButton = document.getElementById('play');
const status = document.getElementById('status');
const poster = document.getElementById('poster');
const cityBar = document.getElementById('city-bar');
const still = params.has('at');
// Made at Play: where a browser has no sound device at hand, making one can hold the page up for
// seconds, which would delay everything before Play. The music is decoded without it.
let audio = null;

window.korvanFrames = 0;
let korvan = null;
let music = null;   // the decoded soundtrack
let musicFile = null;  // its file's bytes, for a recording to carry
let musicEnd = 0;   // the audio clock's time (s) when it has played to its end; 0: not playing
let clock = null;   // the show's clock (show_clock.js), from its first reading on
let started = false;
let ended = false;

function say(text) {
  status.textContent = text;
}

// What the music's clock says now, or null where no music plays.
function musicReading() {
  if (!musicEnd || audio.currentTime >= musicEnd)
    return null;
  return {contextTime: audio.currentTime, stamp: audio.getOutputTimestamp ? audio.getOutputTimestamp() : null};
}

// The show's clock: the audio clock while the music plays, performance.now() where there is none,
// it is over or its clock stands still; it never goes back.
function clockMs() {
  clock = readClock(clock, {nowMs: performance.now(), music: musicReading()});
  return clock.ms;
}

// The files the person gave: no fetch that comes in later replaces them.
const givenByHand = new Set();

// One file for the show, by its name; false when the music cannot be decoded.
async function takeFile(name, bytes) {
  noteLoaded(name);
  if (name !== 'music.mp3') {
    // The file system keeps these very bytes (no copy of them on the page's thread): nothing
    // here uses them again.
    korvan.FS.writeFile(name, bytes, {canOwn: true});
    return true;
  }
  // The module measures a show whose length is the music's from the file itself.
  korvan.FS.writeFile(name, bytes);
  window.korvanShowLengthMs = korvan._korvan_read_show();
  if (still)
    return true;
  try {
    const decoder = new OfflineAudioContext(2, 1, 44100);
    music = await decoder.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    musicFile = bytes;
    return true;
  } catch {
    music = null;
    musicFile = null;
    return false;
  }
}

// Which of the show's files a picked or dropped file stands for: by its name, or for the logo
// and the music by the kind its name ends in.
function showFileFor(fileName) {
  const lower = fileName.toLowerCase();
  if (showFiles.includes(lower) || lower === 'show.json')
    return lower;
  if (korvan && furtherClouds(korvan).includes(fileName))
    return fileName;
  if (lower.endsWith('.png'))
    return 'logo.png';
  if (lower.endsWith('.mp3'))
    return 'music.mp3';
  return null;
}

async function takeOwnFiles(files) {
  await loading;
  if (!korvan)
    return;
  const notes = [];
  const given = new Set();
  for (const file of files) {
    const name = showFileFor(file.name);
    if (!name) {
      notes.push(`${file.name} is none of the show's files (${showFiles.join(', ')}): left out.`);
      continue;
    }
    givenByHand.add(name);
    if (!(await takeFile(name, new Uint8Array(await file.arrayBuffer()))))
      notes.push(`${file.name} is not music this browser can decode: the show plays silent.`);
    given.add(name);
  }
  notes.push(...unreadable(korvan._korvan_load(), given));
  if (given.has('show.json')) {
    notes.push(...await fetchFurtherClouds(korvan, givenByHand));
    notes.push(...unreadable(korvan._korvan_load(), given));
  }
  say(notes.length ? notes.join(' ') : `Taken: ${[...given].join(', ')}.`);
}

// What korvan_load's answer (loaded) says of the files taken (names): why each it did not load,
// and what was wrong with show.json.
function unreadable(loaded, names) {
  window.korvanShowLengthMs = korvan._korvan_read_show();
  const kinds = [['tokyo.bin', 1, 'a point cloud'], ['tower.bin', 2, 'a point cloud'],
                 ['logo.png', 4, 'an image']];
  const problem = showPlanProblem(korvan);
  return kinds.filter(([name, bit]) => names.has(name) && !(loaded & bit))
    .map(([name, , kind]) => `${name} is not ${kind} the show can read: the show plays without it.`)
    .concat(problem ? [`${problem}.`] : []);
}

// What went amiss with the files the page fetched or made so far, and the line said after them.
const told = [];
let toldAfter = '';

// Says notes on the files, after those told before (a file that comes in later adds its own),
// on the page and the console; then, where given, replaces the line said after them.
function tell(notes, then = toldAfter) {
  for (const note of notes)
    console.warn(note);
  told.push(...notes);
  toldAfter = then;
  say([...told, then].filter(Boolean).join(' '));
}

async function play() {
  if (started)
    return;
  started = true;
  panel.hidden = true;
  poster.hidden = true;
  audio = new AudioContext();
  // A sound device may take seconds to start: the music then joins the show once it runs.
  audio.onstatechange = musicCameLate;
  // Without a gesture the browser may never let the sound start: then the show plays silent.
  await Promise.race([audio.resume().catch(() => {}), new Promise(done => setTimeout(done, 300))]);
  // Music that came in while the sound was started has started already.
  if (music && !musicEnd)
    startMusic(0);
  playFrames(korvan, () => ended, end);
}

// Plays the music from offset seconds in, the show's clock carried on from where it is.
function startMusic(offset) {
  if (!audio || audio.state !== 'running' || offset >= music.duration)
    return;
  const source = audio.createBufferSource();
  source.buffer = music;
  source.connect(audio.destination);
  clockMs();
  source.start(0, offset);
  clock = followMusic(clock, audio.currentTime);
  musicEnd = audio.currentTime + music.duration - offset;
}

// Music that comes in after Play, or sound that starts after it, joins the show at the moment the
// show has come to.
function musicCameLate() {
  if (!music || !started || ended || musicEnd)
    return;
  clockMs();
  startMusic(showSeconds(clock));
}

function end() {
  if (ended)
    return;
  ended = true;
  if (audio)
    audio.close();
  if (document.fullscreenElement)
    document.exitFullscreen();
  view.clear();
  document.title = 'korvan: ended';
  playButton.hidden = true;
  panel.hidden = false;
  say('The show has ended.');
}

function fullScreen() {
  canvas.requestFullscreen().catch(() => {});
}

async function loadModule(threads) {
  await new Promise((done, failed) => {
    const script = document.createElement('script');
    script.src = threads ? 'korvan-threads.js' : 'korvan-single.js';
    script.onload = done;
    script.onerror = failed;
    document.head.appendChild(script);
  });
  return createKorvan({
    clockMs, showFrame: view.show,
    debugText: text => console.log(text.replace(/\n$/, '')),
  });
}

// Hands the files obtained ({bytes, why}, from obtainShowFile) to the show, each unless the
// person gave their own meanwhile; returns the names taken and why the others are missing.
async function takeObtained(names, obtained) {
  const taken = new Set();
  const notes = [];
  for (let i = 0; i < names.length; ++i) {
    const {bytes, why} = await obtained[i];
    if (givenByHand.has(names[i]))
      continue;
    if (!bytes) {
      notes.push(`${why}: the show plays without it.`);
      continue;
    }
    await takeFile(names[i], bytes);
    taken.add(names[i]);
  }
  return {taken, notes};
}

// Loads what the module's file system holds; why each of the names taken did not load.
function loadTaken({taken, notes}) {
  return [...notes, ...unreadable(korvan._korvan_load(), taken)];
}

function showCityProgress(got, total) {
  cityBar.hidden = false;
  cityBar.value = total ? got / total : 0;
}

// After Play is possible: the music, and the city (the tower scene plays meanwhile; a city still
// out when its scene begins leaves the show to go on without it). A fetched city comes once the
// music's bytes are in, over the line while the music is decoded; a made one is made meanwhile.
async function loadTheRest(made) {
  const musicBytes = obtainShowFile('music.mp3', made);
  if (!made.has('tokyo.bin'))
    await musicBytes;
  const city = obtainShowFile('tokyo.bin', made, showCityProgress);
  const musicTaken = takeObtained(['music.mp3'], [musicBytes]).then(result => {
    musicCameLate();
    return result.notes;
  });
  const cityTaken = await takeObtained(['tokyo.bin'], [city]);
  cityBar.hidden = true;
  const notes = [];
  if (!ended) {
    const before = performance.now();
    notes.push(...loadTaken(cityTaken));
    console.log(`korvan_load with the city: ${Math.round(performance.now() - before)} ms`);
  }
  notes.push(...await musicTaken);
  if (notes.length)
    tell(notes);
}

async function start() {
  const listing = cloudsMadeHere();
  // 'threads', or why the page plays on one thread.
  const mode = await settleIsolation();
  const {made, problem} = await listing;
  const first = still ? ['tower.bin', 'logo.png', 'tokyo.bin'] : ['tower.bin', 'logo.png'];
  const obtained = first.map(name => obtainShowFile(name, made));
  korvan = await loadModule(mode === 'threads');
  // The show file first: it names the further clouds, fetched before the first korvan_load.
  const furtherNotes = await fetchShowPlan(korvan) ? (korvan._korvan_read_show(),
    await fetchFurtherClouds(korvan, givenByHand)) : [];
  const notes = [problem, ...furtherNotes, ...loadTaken(await takeObtained(first, obtained))]
    .filter(Boolean);
  if (still) {
    for (const note of notes)
      console.warn(note);
    panel.hidden = true;
    korvan._korvan_still(Math.round(Number(params.get('at')) * 1000));
    document.title = 'korvan: still ready';
    return;
  }
  playButton.disabled = false;
  tell(notes, `Ready (${mode}). Drop your own tokyo.bin, tower.bin, ` +
       'logo.png or music.mp3 onto the page to play them instead.');
  document.title = 'korvan: ready';
  if (params.has('autoplay'))
    play();
  const rest = loadTheRest(made);
  offerRecording(() => ({korvan, musicBytes: musicFile, music}), rest);
}

if (still)
  poster.hidden = true;
// A site with no poster (build-web/): its image may have failed before this script ran.
poster.onerror = () => { poster.hidden = true; };
if (poster.complete && !poster.naturalWidth)
  poster.hidden = true;
playButton.onclick = play;
document.getElementById('full').onclick = fullScreen;
canvas.ondblclick = fullScreen;
document.getElementById('pick').onchange = event => takeOwnFiles(event.target.files);
document.addEventListener('keydown', event => {
  if (event.key === 'Escape' && started)
    end();
});
// The browser keeps the Escape that leaves full screen for itself: leaving it ends the show too.
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && started)
    end();
});
acceptDroppedFiles(takeOwnFiles);
const loading = start().catch(error => say(`The show could not start: ${error}`));

// The show's still at ms as JPEG bytes (the poster a site shows before Play), drawn on the canvas.
async function posterAt(ms) {
  korvan._korvan_still(ms);
  const blob = await new Promise(done => canvas.toBlob(done, 'image/jpeg', 0.85));
  return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

// The making page (make.html, which holds this page in a frame) hands over the clouds it made as
// {files: [{name, bytes}], play, posterMs}: taken as a drop of them is, then played when asked;
// with posterMs, the still at that moment goes back to it as {poster: JPEG bytes or null}.
window.addEventListener('message', async event => {
  const given = event.data;
  if (event.origin !== location.origin || !given || !Array.isArray(given.files))
    return;
  await takeOwnFiles(given.files.map(file => new File([file.bytes], String(file.name))));
  if (given.play && korvan)
    play();
  if (Number.isInteger(given.posterMs))
    event.source.postMessage({poster: korvan ? await posterAt(given.posterMs) : null}, event.origin);
});
