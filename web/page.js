// web/page.js: the page around the show: the module for this page, the files, the clock, the
// music, the keys, the end.
'use strict';

const showFiles = ['tokyo.bin', 'tower.bin', 'logo.png', 'music.mp3'];
const params = new URLSearchParams(location.search);
const canvas = document.getElementById('show');
const picture = canvas.getContext('2d');
const image = picture.createImageData(canvas.width, canvas.height);
const panel = document.getElementById('panel');
const playButton = document.getElementById('play');
const status = document.getElementById('status');
const still = params.has('at');
const audio = still ? null : new AudioContext();

window.korvanFrames = 0;
let korvan = null;
let music = null;   // the decoded soundtrack
let musicEnd = 0;   // the audio clock's time (s) when it has played to its end; 0: not playing
let clockOffset = 0;
let started = false;
let ended = false;

function say(text) {
  status.textContent = text;
}

function audioMs() {
  // The moment the sound now leaving the speakers was scheduled for, where the browser says.
  const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
  if (stamp && stamp.contextTime > 0)
    return stamp.contextTime * 1000 + (performance.now() - stamp.performanceTime);
  return audio.currentTime * 1000;
}

// The show's clock: the audio clock while the music plays, performance.now() when there is none
// or it is over, carried on from where the audio clock left it.
function clockMs() {
  const now = performance.now();
  if (musicEnd && audio.currentTime < musicEnd)
    clockOffset = audioMs() - now;
  return Math.floor(now + clockOffset);
}

function showFrame(rgba) {
  image.data.set(rgba);
  picture.putImageData(image, 0, 0);
}

async function fetchBytes(name) {
  try {
    const response = await fetch(name);
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

// One file for the show, by its name; false when the music cannot be decoded.
async function takeFile(name, bytes) {
  if (name !== 'music.mp3') {
    korvan.FS.writeFile(name, bytes);
    return true;
  }
  if (still)
    return true;
  try {
    music = await audio.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    return true;
  } catch {
    music = null;
    return false;
  }
}

// Which of the show's files a picked or dropped file stands for: by its name, or for the logo
// and the music by the kind its name ends in.
function showFileFor(fileName) {
  const lower = fileName.toLowerCase();
  if (showFiles.includes(lower))
    return lower;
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
    if (!(await takeFile(name, new Uint8Array(await file.arrayBuffer()))))
      notes.push(`${file.name} is not music this browser can decode: the show plays silent.`);
    given.add(name);
  }
  const loaded = korvan._korvan_load();
  const kinds = [['tokyo.bin', 1, 'a point cloud'], ['tower.bin', 2, 'a point cloud'],
                 ['logo.png', 4, 'an image']];
  for (const [name, bit, kind] of kinds)
    if (given.has(name) && !(loaded & bit))
      notes.push(`${name} is not ${kind} the show can read: the show plays without it.`);
  say(notes.length ? notes.join(' ') : `Taken: ${[...given].join(', ')}.`);
}

function frame() {
  if (ended)
    return;
  if (korvan._korvan_frame()) {
    end();
    return;
  }
  window.korvanFrames++;
  requestAnimationFrame(frame);
}

async function play() {
  if (started)
    return;
  started = true;
  panel.hidden = true;
  if (music) {
    // Without a gesture the browser may never let the sound start: then the show plays silent.
    await Promise.race([audio.resume().catch(() => {}), new Promise(done => setTimeout(done, 300))]);
    if (audio.state === 'running') {
      const source = audio.createBufferSource();
      source.buffer = music;
      source.connect(audio.destination);
      source.start();
      musicEnd = audio.currentTime + music.duration;
    }
  }
  requestAnimationFrame(frame);
}

function end() {
  if (ended)
    return;
  ended = true;
  if (audio)
    audio.close();
  if (document.fullscreenElement)
    document.exitFullscreen();
  picture.fillRect(0, 0, canvas.width, canvas.height);
  document.title = 'korvan: ended';
  playButton.hidden = true;
  panel.hidden = false;
  say('The show has ended.');
}

function fullScreen() {
  canvas.requestFullscreen().catch(() => {});
}

async function start() {
  const threads = self.crossOriginIsolated === true;
  await new Promise((done, failed) => {
    const script = document.createElement('script');
    script.src = threads ? 'korvan-threads.js' : 'korvan-single.js';
    script.onload = done;
    script.onerror = failed;
    document.head.appendChild(script);
  });
  korvan = await createKorvan({
    clockMs, showFrame,
    debugText: text => console.log(text.replace(/\n$/, '')),
  });
  const wanted = still ? showFiles.filter(name => name !== 'music.mp3') : showFiles;
  await Promise.all(wanted.map(async name => {
    const bytes = await fetchBytes(name);
    if (bytes)
      await takeFile(name, bytes);
  }));
  korvan._korvan_load();
  if (still) {
    panel.hidden = true;
    korvan._korvan_still(Math.round(Number(params.get('at')) * 1000));
    document.title = 'korvan: still ready';
    return;
  }
  playButton.disabled = false;
  say(`Ready (${threads ? 'threads' : 'one thread'}). Drop your own tokyo.bin, tower.bin, ` +
      'logo.png or music.mp3 onto the page to play them instead.');
  if (params.has('autoplay'))
    play();
}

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
document.addEventListener('dragover', event => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', event => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  takeOwnFiles(event.dataTransfer.files);
});
const loading = start().catch(error => say(`The show could not start: ${error}`));

// The making page (make.html, which holds this page in a frame) hands over the clouds it made as
// {files: [{name, bytes}], play}: taken as a drop of them is, then played when asked.
window.addEventListener('message', async event => {
  const given = event.data;
  if (event.origin !== location.origin || !given || !Array.isArray(given.files))
    return;
  await takeOwnFiles(given.files.map(file => new File([file.bytes], String(file.name))));
  if (given.play && korvan)
    play();
});
