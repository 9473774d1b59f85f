// web/make.js: the making page: scans given to the converter's worker with the options the
// controls say, its progress, report, plan and refusals shown, the made cloud played, recorded
// (by the show page in its frame) and saved, alone or as a whole site (site_zip.js) with a poster
// drawn by the show page.
'use strict';

// What each cloud is made with by default, and the file it becomes.
const roles = {
  city: {output: 'tokyo.bin', budget: 1500000},
  tower: {output: 'tower.bin', budget: 500000},
};
const $ = id => document.getElementById(id);
const controls = {
  role: $('role'), budget: $('budget'), colour: $('colour'), turn: $('turn'), zUp: $('zup'),
  outliers: $('outliers'), noise: $('noise'),
};
const progress = $('progress');
const status = $('status');
const show = $('show');
// What the status says until the first converter has started.
const loading = status.textContent;

// The clouds made on this page, by file name: both stay until made again.
const made = {};
let scans = [];
// Their sizes as they were given: the converter sees each scan at that size, whatever the
// browser says of it later, so one cut short or gone since reads short and is refused.
let scanSizes = [];
let worker = null;
// The worker for the next making, its converter loading while nothing is made: made as the page
// loads and again as each making ends (never beside one under way, whose memory it would add to).
let spare = null;

// A spare that failed to load is made anew, so that its error reaches the making's handler.
function nextWorker() {
  const next = spare && !spare.failed ? spare : new Worker('make_worker.js');
  if (spare && spare !== next)
    spare.terminate();
  spare = null;
  return next;
}

// oneThreadWhy: why the page itself was left on one thread as it loaded, where it was, which says
// more than its worker's finding that the page is not isolated.
function makeSpare(oneThreadWhy = '') {
  if (spare)
    return;
  const fresh = new Worker('make_worker.js');
  // A worker that cannot load leaves the page usable: the making says why.
  fresh.onerror = event => {
    event.preventDefault();
    fresh.failed = true;
    if (status.textContent === loading)
      sayReady(oneThreadWhy || threadMode());
  };
  // The first worker's converter started (or failed to): the page is ready, unless scans came
  // already.
  fresh.onmessage = ({data}) => {
    if (data.type === 'ready' && status.textContent === loading)
      sayReady(oneThreadWhy || data.runsOn);
  };
  spare = fresh;
}

// mode: 'threads', or why the converter runs on one thread (as its worker found).
function sayReady(mode) {
  say(`Ready (${mode}). Drop a scan, or pick one, ` +
      'and choose whether it becomes the city or the tower.');
}

function say(text, refused = false) {
  status.textContent = text;
  status.classList.toggle('refused', refused);
}

// The convert options the controls stand for, in the order korvan-cloud's manual gives them.
function convertOptions() {
  const role = controls.role.value;
  const options = [];
  if (controls.zUp.checked)
    options.push('--z-up');
  options.push('--place', role, '--even', '--max-points', String(budget()));
  if (controls.colour.value)
    options.push('--colour', controls.colour.value);
  if (controls.turn.value.trim() !== '')
    options.push('--turn', controls.turn.value.trim());
  if (controls.outliers.checked)
    options.push('--drop-outliers');
  if (controls.noise.checked)
    options.push('--keep-noise');
  return options;
}

function budget() {
  const given = Math.floor(Number(controls.budget.value));
  return given > 0 ? given : roles[controls.role.value].budget;
}

// LAS (and LAZ, COPC) and E57 have Z up by their definition; the others leave it to the maker.
async function zUpByFormat(files) {
  for (const file of files) {
    let head = '';
    try {
      head = new TextDecoder('latin1').decode(await file.slice(0, 8).arrayBuffer());
    } catch {
      // A file that cannot be read is the converter's to refuse, in its own words.
    }
    if (!head.startsWith('LASF') && head !== 'ASTM-E57')
      return false;
  }
  return files.length > 0;
}

// A shell word for a file name, for the command line shown to copy.
function shellWord(name) {
  return /^[\w.,+@%/=-]+$/.test(name) && !name.startsWith('-') ? name : `'${name.replace(/'/g, `'\\''`)}'`;
}

function desktopCommand(command, files, output) {
  const names = files.map(file => shellWord(file.name.startsWith('-') ? `./${file.name}` : file.name));
  return `korvan-cloud ${command} ${names.join(' ')} data/${output}\n` +
         'korvan-cloud plan data data/plan.png';
}

// The converter names files by where the worker keeps them: the person knows them by their own
// names.
function ownNames(line) {
  return line.replace(/\/scans\/\d+\//g, '').replace(/\/made\//g, '');
}

// The other cloud for the plan: the one made here, else the page's own.
async function otherCloud(output) {
  const name = output === 'tokyo.bin' ? 'tower.bin' : 'tokyo.bin';
  if (made[name])
    return {name, bytes: made[name]};
  try {
    const response = await fetch(name);
    return response.ok ? {name, bytes: new Uint8Array(await response.arrayBuffer())} : null;
  } catch {
    return null;
  }
}

async function makeCloud() {
  if (!scans.length)
    return;
  if (worker)
    worker.terminate();
  const files = scans, sizes = scanSizes;
  const options = convertOptions();
  const command = ['convert', ...options].join(' ');
  const output = roles[controls.role.value].output;
  document.title = 'korvan: making';
  progress.value = 0;
  $('stage').textContent = '';
  say(`Making ${output} from ${files.map(file => file.name).join(', ')}…`);
  const own = nextWorker();
  worker = own;
  own.onmessage = event => {
    const message = event.data;
    if (message.type === 'progress') {
      progress.value = message.percent;
      $('stage').textContent = `${message.label} ${message.percent}%`;
    } else if (message.type === 'made' || message.type === 'refused') {
      own.terminate();
      if (worker === own) {
        worker = null;
        makeSpare();
      }
      if (message.type === 'made')
        showMade(message, command, files, output);
      else
        showRefusal(message);
    }
  };
  own.onerror = event => {
    event.preventDefault();
    showRefusal({lines: [`the converter could not run: ${event.message || 'its worker could not be loaded'}`]});
  };
  own.postMessage({files, sizes, options, output});
  // The plan needs the other cloud only once the converter is done.
  own.postMessage({other: await otherCloud(output)});
}

function showMade(message, command, files, output) {
  made[output] = message.cloud;
  flightCloudMade(output, message.cloud);
  const report = message.report.concat(message.notes.map(line => `korvan-cloud: ${line}`))
    .map(ownNames).join('\n');
  $('report').textContent = report;
  $('command').textContent = desktopCommand(command, files, output);
  $('planLines').textContent = message.planLines.map(ownNames).join('\n');
  const plan = $('plan');
  if (plan.src)
    URL.revokeObjectURL(plan.src);
  plan.src = message.plan ? URL.createObjectURL(new Blob([message.plan], {type: 'image/png'})) : '';
  progress.value = 100;
  window.korvanMade = {cloud: message.cloud, command, report, memory: message.memory};
  $('play').disabled = false;
  $('save').disabled = false;
  $('site').disabled = false;
  say(`Made ${output} (${message.threaded ? 'threads' : 'one thread'}). Play shows it; ` +
      'Save keeps it; Save as site keeps the whole site to put on the web; Record video, ' +
      'under the show, records it.');
  handToShow();
  document.title = 'korvan: made';
}

// The native tool's words, with the person's own file names; what was made before stays.
function showRefusal(message) {
  const lines = message.lines.map(ownNames).filter(line => !/nothing was written to/.test(line));
  say(lines.join('\n') || 'korvan-cloud refused the scans', true);
  document.title = 'korvan: refused';
}

async function takeScans(files) {
  // A show file goes to the flight editor; the rest are scans.
  const shows = [...files].filter(file => /\.json$/i.test(file.name));
  if (shows.length)
    openShow(shows[0]);
  scans = [...files].filter(file => !shows.includes(file));
  scanSizes = scans.map(file => file.size);
  if (!scans.length)
    return;
  controls.zUp.checked = await zUpByFormat(scans);
  $('make').disabled = false;
  makeCloud();
}

// The clouds made here and the show file edited here (none while it is the built-in show, which
// plays the same without one), as files for the show page.
function madeFiles() {
  return Object.entries(made).map(([name, bytes]) => ({name, bytes}))
    .concat(showIsEdited() ? [{name: 'show.json', bytes: showFileBytes()}] : []);
}

// The show page in the frame takes each cloud as it is made, so that its Record video records
// the made show.
async function handToShow() {
  if (show.contentDocument?.readyState !== 'complete')
    await new Promise(done => show.addEventListener('load', done, {once: true}));
  show.contentWindow.postMessage({files: madeFiles()}, location.origin);
}

// The show page in the frame, given the clouds made here (the rest as it serves them), playing.
async function play() {
  const loaded = new Promise(done => show.addEventListener('load', done, {once: true}));
  show.src = 'index.html';
  await loaded;
  const files = madeFiles();
  show.contentWindow.postMessage({files, play: true}, location.origin);
  show.focus();
}

function save() {
  const output = roles[controls.role.value].output;
  const name = made[output] ? output : Object.keys(made)[0];
  if (!name)
    return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([made[name]], {type: 'application/octet-stream'}));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The moment of the show a site's poster shows, as korvan-publish draws it.
const posterMomentMs = 4500;

// The poster: the still of the show with the clouds made here, drawn by the show page in a frame
// of its own (the one shown stays as it is); null where it cannot be drawn.
async function drawPoster() {
  const frame = document.createElement('iframe');
  frame.hidden = true;
  frame.src = `index.html?at=${posterMomentMs / 1000}`;
  document.body.appendChild(frame);
  try {
    // Ready once its own still is drawn (after the service worker's reload, where there is one).
    for (let waited = 0; frame.contentDocument?.title !== 'korvan: still ready'; waited += 100) {
      if (waited > 60000)
        return null;
      await new Promise(done => setTimeout(done, 100));
    }
    const answer = new Promise(done => addEventListener('message', function take(event) {
      if (event.source === frame.contentWindow && event.data && 'poster' in event.data) {
        removeEventListener('message', take);
        done(event.data.poster);
      }
    }));
    const files = madeFiles();
    frame.contentWindow.postMessage({files, posterMs: posterMomentMs}, location.origin);
    return await answer;
  } finally {
    frame.remove();
  }
}

// The site korvan-publish would write for the clouds made here (the logo and the music as this
// page serves them), as one zip download; window.korvanSiteZip holds its bytes.
async function saveSite() {
  $('site').disabled = true;
  say('Putting the site together…');
  try {
    // The clouds made here; the site's page makes the others, as korvan-publish's site does
    // for a folder without them.
    const show = new Map(showClouds.filter(name => made[name])
      .map(name => [name, made[name]]));
    for (const name of ['logo.png', 'music.mp3']) {
      const bytes = await fetchShowFile(name);
      if (!bytes)
        throw new Error(`this page's ${name} cannot be fetched`);
      show.set(name, bytes);
    }
    if (showIsEdited())
      show.set('show.json', showFileBytes());
    const poster = await drawPoster();
    const zip = zipStored(await siteFiles(show, poster));
    window.korvanSiteZip = new Uint8Array(await zip.arrayBuffer());
    offerDownload(zip, 'korvan-site.zip');
    say(`Saved korvan-site.zip${poster ? '' : ' (without a poster: it could not be drawn)'}: ` +
        'unpack it and upload the folder to any static web host.');
    document.title = 'korvan: site saved';
  } catch (error) {
    say(`The site could not be put together: ${error.message}`, true);
    document.title = 'korvan: site refused';
  } finally {
    $('site').disabled = false;
  }
}

controls.role.onchange = () => {
  controls.budget.value = roles[controls.role.value].budget;
};
controls.budget.value = roles.city.budget;
$('scan').onchange = event => takeScans(event.target.files);
$('make').onclick = makeCloud;
$('play').onclick = play;
$('save').onclick = save;
$('site').onclick = saveSite;
acceptDroppedFiles(takeScans);
// On a host that sends no isolation headers the service worker brings threads, as on the show
// page: the first converter starts once the page is as isolated as it will be.
settleIsolation().then(mode => {
  makeSpare(mode === 'threads' ? '' : mode);
  startFlightEditor();
});
