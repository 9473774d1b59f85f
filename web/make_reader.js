// make_reader.js: reads slices of the making's scans ahead of the converter, into memory it shares
// with make_worker.js, so that the File's reading runs while the converter works on the last slice.
'use strict';

let files = [], slots = [], done = null;
// The File's bytes come through its stream, left open from one slice to the next: a pass reads
// its file from start to end, and Chromium streams a File well over twice as fast as it answers
// FileReaderSync's reads of the same slices (0.35 against 0.85 s for 200 MB).
let stream = null;
// Each byte stream read takes its buffer and gives it back: this one, of a slot's size (a stream of
// chunks has them copied into it).
let buffer = null;
// The asks are served one after another, in the order they came.
let serving = Promise.resolve();

function streamFrom(file, start) {
  if (stream && stream.file === file && stream.at === start)
    return stream;
  if (stream)
    stream.reader.cancel().catch(() => {});
  const bytes = files[file].slice(start).stream();
  stream = {file, at: start, reader: null, rest: null};
  // WebKit's File streams are not byte streams, and give their chunks to a default reader only.
  try {
    stream.reader = bytes.getReader({mode: 'byob'});
    stream.into = readInto;
  } catch {
    stream.reader = bytes.getReader();
    stream.into = copyChunk;
  }
  return stream;
}

// Reads at most count bytes of the stream into buffer at offset: how many, 0 at the stream's end.
async function readInto(from, offset, count) {
  const {done: ended, value} = await from.reader.read(new Uint8Array(buffer, offset, count));
  if (ended)
    return 0;
  buffer = value.buffer;
  return value.length;
}

// The same from a stream of chunks of its own sizes: what a chunk has beyond count is kept for
// the next read.
async function copyChunk(from, offset, count) {
  let chunk = from.rest;
  if (!chunk) {
    const {done: ended, value} = await from.reader.read();
    if (ended)
      return 0;
    chunk = value;
  }
  const length = Math.min(count, chunk.length);
  new Uint8Array(buffer, offset, length).set(chunk.subarray(0, length));
  from.rest = length < chunk.length ? chunk.subarray(length) : null;
  return length;
}

// Reads the slice of files[file] at start: its length (shorter where the stream ended before the
// File's size), the bytes in buffer.
async function readSlice(file, start) {
  const wanted = Math.min(buffer.byteLength, files[file].size - start);
  const from = streamFrom(file, start);
  let length = 0;
  for (let count; length < wanted && (count = await from.into(from, length, wanted - length)) > 0;)
    length += count;
  from.at += length;
  return length;
}

// {slot, id, file, start}: the slice into slots[slot], then its length at 2 * slot + 1 (-1: the
// file could not be read) and id at 2 * slot.
async function serve({slot, id, file, start}) {
  let length = -1;
  try {
    length = await readSlice(file, start);
    slots[slot].set(new Uint8Array(buffer, 0, length));
  } catch {
    // The stream may have kept the buffer it was reading into.
    stream = null;
    buffer = new ArrayBuffer(slots[slot].length);
  }
  Atomics.store(done, 2 * slot + 1, length);
  Atomics.store(done, 2 * slot, id);
  Atomics.notify(done, 2 * slot);
}

// {files, shared, sliceBytes}: the scans and the slots to read into; then the asks.
onmessage = ({data}) => {
  if (data.files) {
    ({files} = data);
    done = new Int32Array(data.shared, 0, 4);
    slots = [0, 1].map(i => new Uint8Array(data.shared, 16 + i * data.sliceBytes, data.sliceBytes));
    buffer = new ArrayBuffer(data.sliceBytes);
    postMessage('ready');
    return;
  }
  serving = serving.then(() => serve(data));
};
