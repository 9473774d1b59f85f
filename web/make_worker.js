// make_worker.js: runs korvan-cloud convert (and plan) on the dropped scans, off the page's thread.
// A worker serves one making, with a module of its own started as the worker loads (the page
// makes the next one ahead), so nothing of one making carries into the next, and a module that
// ran out of memory is simply dropped. The scans are mounted read-only as Files (WORKERFS): the
// converter reads slices of them, never a whole file copied into its memory.
'use strict';

importScripts('thread_support.js');
// 'threads', or why the converter runs on one thread.
const runsOn = threadMode();
const threaded = runsOn === 'threads';
const moduleScript = threaded ? 'korvan-make-threads.js' : 'korvan-make-single.js';
importScripts(moduleScript);

// The most memory a module may grow to (the module's MAXIMUM_MEMORY), named in the message when a
// scan does not fit.
const memoryLimit = '2 GB';

// The native tool's progress bar: "\rLABEL [####....]  42%".
const progressBar = /^(.*?)\s*\[[#.]+\]\s*(\d+)%$/;

// A progress update goes to the page at most this often (each posting costs the converter's
// thread), unless it starts a reading or ends one.
const progressEveryMs = 50;

// Takes the module's stderr byte by byte: the progress bar's \r-separated updates go to the page
// as they come, other lines are kept.
function standardError(lines) {
  const decoder = new TextDecoder();
  let line = [];
  let posted = {label: null, at: -Infinity};
  return code => {
    if (code !== 10 && code !== 13) {
      line.push(code);
      return;
    }
    const text = decoder.decode(new Uint8Array(line));
    line = [];
    const bar = progressBar.exec(text);
    if (bar) {
      const [, label, percent] = bar;
      const now = performance.now();
      if (label !== posted.label || percent === '100' || now - posted.at >= progressEveryMs) {
        postMessage({type: 'progress', label, percent: Number(percent)});
        posted = {label, at: now};
      }
    } else if (text !== '') {
      lines.push(text);
    }
  };
}

// This worker's one making's output lines, its stderr lines and what the module said of memory.
const out = [], err = [], memoryNotes = [];

function newModule() {
  return createKorvanMake({
    print: text => out.push(text),
    printErr: text => memoryNotes.push(text),
    stderr: standardError(err),
    locateFile: name => name,
    // The threads' workers load the module from here: a script run by importScripts has no
    // address of its own to tell them.
    mainScriptUrlOrBlob: new URL(moduleScript, self.location.href).href,
  });
}

// Started now, so that the module (and on threads its pool) is ready by the time scans come.
const starting = newModule();
starting.catch(() => {});

// Chromium answers each FileReaderSync read after a round trip to the browser's file reading: the
// converter's reads (64 KB) are served from slices of this size, the last one read kept.
const sliceBytes = 16 << 20;

// fill(file, start) gives the slice's bytes, good until the next call, or null when the File
// could not be read (the converter's read fails with EIO, and it says so).
function readInSlices(FS, WORKERFS, fill) {
  let slice = null;
  WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    if (position >= node.size)
      return 0;
    if (!slice || slice.node !== node || position < slice.start ||
        position >= slice.start + slice.bytes.length) {
      const start = position - position % sliceBytes;
      const bytes = fill(node.contents, start);
      // A File that gives fewer bytes than its size changed or went after it was given.
      if (!bytes || bytes.length < Math.min(sliceBytes, node.size - start)) {
        slice = null;
        throw new FS.ErrnoError(29);
      }
      slice = {node, start, bytes};
    }
    const from = position - slice.start;
    const count = Math.min(length, slice.bytes.length - from);
    buffer.set(slice.bytes.subarray(from, from + count), offset);
    return count;
  };
}

// A slice read here, when the worker has no memory to share with a reader.
function readSlice(file, start) {
  try {
    return new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(start, start + sliceBytes)));
  } catch {
    return null;
  }
}

// Where memory can be shared (cross-origin isolated), make_reader.js reads the slice after the one
// asked for while the converter works: two slots, one the converter's, the other being read.
const reader = threaded ? new Worker('make_reader.js') : null;
const shared = reader && new SharedArrayBuffer(16 + 2 * sliceBytes);
// Each slice asked for has a number of its own, to know its answer by.
let asked = 0;

// The slice a pass reads after the one at start of files[file]: the next of the file, else the
// first of the next file, else (for the next pass) the first of the first file.
function nextSlice(files, file, start) {
  if (start + sliceBytes < files[file].size)
    return {file, start: start + sliceBytes};
  return {file: (file + 1) % files.length, start: 0};
}

// Gives the reader the scans; answers the slices of them as readSlice does.
async function readAhead(files) {
  const done = new Int32Array(shared, 0, 4);
  const slots = [0, 1].map(i => new Uint8Array(shared, 16 + i * sliceBytes, sliceBytes));
  const held = [null, null];
  let current = 0;
  const ask = (slot, file, start) => {
    held[slot] = {id: ++asked, file, start};
    reader.postMessage({slot, ...held[slot]});
  };
  const wait = slot => {
    for (let now; (now = Atomics.load(done, 2 * slot)) !== held[slot].id;)
      Atomics.wait(done, 2 * slot, now);
    const length = Atomics.load(done, 2 * slot + 1);
    return length < 0 ? null : slots[slot].subarray(0, length);
  };
  reader.postMessage({files, shared, sliceBytes});
  await new Promise(resolve => { reader.onmessage = resolve; });
  return (contents, start) => {
    const file = files.indexOf(contents);
    const other = 1 - current;
    if (held[other] && held[other].file === file && held[other].start === start)
      current = other;
    else
      ask(current, file, start);
    const bytes = wait(current);
    const next = nextSlice(files, file, start);
    ask(1 - current, next.file, next.start);
    return bytes;
  };
}

// The made cloud is written into the module's memory file system (MEMFS), which grows a file by
// an eighth beyond its first megabyte, copying it whole each time (550 ms of a city's 22 MB, 26
// copies): it doubles here, as it does below that megabyte.
function growFilesByDoubling(FS) {
  const memfs = FS.filesystems.MEMFS;
  const expand = memfs.expandFileStorage;
  memfs.expandFileStorage = (node, wanted) => {
    const capacity = node.contents ? node.contents.length : 0;
    expand(node, wanted > capacity ? Math.max(wanted, 2 * capacity) : wanted);
  };
}

// The scans as /scans/N/NAME, one folder a file, so that two files of the same name stay apart;
// the user's names never leave their folder (a File's name has no slash). Each has the size it
// had when it was given (sizes), so that one gone or cut short since reads short and is refused.
function mountScans(FS, WORKERFS, files, sizes) {
  FS.mkdir('/scans');
  return files.map((file, i) => {
    const folder = `/scans/${i}`;
    FS.mkdir(folder);
    FS.mount(WORKERFS, {files: [file]}, folder);
    const path = `${folder}/${file.name}`;
    FS.lookupPath(path).node.size = sizes[i];
    return path;
  });
}

function ranOutOfMemory(error, notes) {
  const text = `${error && error.message} ${notes.join(' ')}`;
  return /Aborted|OOM|Cannot enlarge memory|bad_alloc/i.test(text);
}

// The plan's other cloud ({name, bytes} or null) comes in a message of its own: the page fetches
// it while the converter works.
let giveOther;
const otherGiven = new Promise(resolve => { giveOther = resolve; });

async function make({files, sizes, options, output}) {
  try {
    const module = await starting;
    const {FS, WORKERFS} = module;
    readInSlices(FS, WORKERFS, reader ? await readAhead(files) : readSlice);
    growFilesByDoubling(FS);
    const paths = mountScans(FS, WORKERFS, files, sizes);
    FS.mkdir('/made');
    const made = `/made/${output}`;
    const code = module.callMain(['convert', '--progress', ...options, ...paths, made]);
    if (code !== 0) {
      postMessage({type: 'refused', code, lines: err, report: out});
      return;
    }
    // The module's umask is a stand-in that leaves the new file no permissions.
    FS.chmod(made, 0o644);
    const cloud = FS.readFile(made);
    const report = out.splice(0);
    let plan = null, planLines = [];
    const other = await otherGiven;
    if (other) {
      FS.writeFile(`/made/${other.name}`, other.bytes);
      if (module.callMain(['plan', '/made', '/made/plan.png']) === 0) {
        plan = FS.readFile('/made/plan.png');
        planLines = out.filter(line => !line.startsWith('wrote '));
      } else {
        planLines = err.slice();
      }
    }
    // Memory only grows: its size now is the most the making took.
    const memory = module.HEAP8.length;
    postMessage({type: 'made', cloud, report, notes: err, plan, planLines, threaded, memory},
                [cloud.buffer].concat(plan ? [plan.buffer] : []));
  } catch (error) {
    const line = ranOutOfMemory(error, memoryNotes)
      ? `the scans need more memory than the browser gives this page (${memoryLimit}); ` +
        'make it with korvan-cloud on a desktop, or from fewer or smaller tiles'
      : `the converter stopped: ${error && error.message}`;
    postMessage({type: 'refused', code: -1, lines: [line], report: out});
  }
}

onmessage = ({data}) => (data.files ? make(data) : giveOther(data.other));
// Ready once the module has started (a module that failed to start says so to the making).
const sayReady = () => postMessage({type: 'ready', threaded, runsOn});
starting.then(sayReady, sayReady);
