// make_reader.js: reads slices of the making's scans ahead of the converter, into memory it shares
// with make_worker.js, so that the File's reading runs while the converter works on the last slice.
'use strict';

let files = [], slots = [], done = null;

// {files, shared}: the scans and the slots to read into; {slot, id, file, start}: read the slice of
// files[file] at start into slots[slot], then store its length at 2 * slot + 1 and id at 2 * slot.
onmessage = ({data}) => {
  if (data.files) {
    ({files} = data);
    done = new Int32Array(data.shared, 0, 4);
    slots = [0, 1].map(i => new Uint8Array(data.shared, 16 + i * data.sliceBytes, data.sliceBytes));
    postMessage('ready');
    return;
  }
  const {slot, id, file, start} = data;
  const blob = files[file].slice(start, start + slots[slot].length);
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob));
  slots[slot].set(bytes);
  Atomics.store(done, 2 * slot + 1, bytes.length);
  Atomics.store(done, 2 * slot, id);
  Atomics.notify(done, 2 * slot);
};
