// tests/web/cloud_maker_test.mjs: the page's cloud-making worker (web/cloud_maker_worker.js) over
// a module that makes a wrong cloud, aborts or runs out of memory now and then, as WebKitGTK's
// compiler has it do: the cloud given is the one two makings agree on, or the worker says why
// there is none.
// Usage: node cloud_maker_test.mjs
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import vm from 'node:vm';

const workerScript = readFileSync(new URL('../../web/cloud_maker_worker.js', import.meta.url), 'utf8');

// A korvan-content module whose makings come from outcomes in turn: a byte string (the cloud),
// 'abort' (the module throws, as emscripten's abort does) or 'memory' (no memory for the copy).
// Resolves with what the worker answered and how many modules it started.
async function askWorker(outcomes, name = 'tokyo.bin') {
  let modules = 0;
  let makings = 0;
  const answers = [];
  const createKorvanContent = async () => {
    ++modules;
    const HEAPU8 = new Uint8Array(1 << 16);
    let top = 16;
    return {
      HEAPU8, HEAPU32: new Uint32Array(HEAPU8.buffer),
      _malloc: size => (top += (size + 7) & ~7) - ((size + 7) & ~7),
      _free: () => {},
      _korvan_make_cloud: (tower, sizeAt) => {
        assert.equal(tower, name === 'tower.bin' ? 1 : 0);
        const outcome = outcomes[makings++];
        if (outcome === 'abort')
          throw new Error('Aborted()');
        if (outcome === 'memory')
          return 0;
        const at = top;
        HEAPU8.set(Buffer.from(outcome), at);
        top += outcome.length;
        new Uint32Array(HEAPU8.buffer)[sizeAt >> 2] = outcome.length;
        return at;
      },
    };
  };
  const self = {};
  const context = vm.createContext({
    self, performance, Uint32Array, Uint8Array, Error, String,
    importScripts: () => {}, createKorvanContent,
    postMessage: message => answers.push(message),
  });
  vm.runInContext(workerScript, context);
  await self.onmessage({data: {name}});
  assert.equal(answers.length, 1);
  const [answer] = answers;
  return {bytes: answer.bytes && Buffer.from(answer.bytes).toString(), error: answer.error,
          makings, modules};
}

const city = 'a city of points, as korvan-assets makes it';
const off = 'a city of points, as korvan-assets makes it, and a few';

test('the cloud given is the one two makings agree on', async () => {
  const cases = [
    // [what happened, the makings' outcomes, the bytes given, makings, modules started]
    ['two alike at once', [city, city], city, 2, 1],
    ['the first off', [off, city, city], city, 3, 1],
    ['the second off', [city, off, city], city, 3, 1],
    ['an abort, then two alike (in a module started anew)', ['abort', city, city], city, 3, 2],
    ['alike across an abort', [city, 'abort', city], city, 3, 2],
  ];
  for (const [what, outcomes, bytes, makings, modules] of cases)
    assert.deepEqual(await askWorker(outcomes), {bytes, error: undefined, makings, modules}, what);
  assert.equal((await askWorker(['tower', 'tower'], 'tower.bin')).bytes, 'tower');
});

test('no two makings alike: the worker says why and gives no cloud', async () => {
  const cases = [
    ['three different', [off, city, `${city}!`], 'tokyo.bin came out different each time it was made'],
    ['one made, the others aborted', [city, 'abort', 'abort'], 'Aborted()'],
    ['no memory each time', ['memory', 'memory', 'memory'], 'the browser gave too little memory'],
    ['one made, then no memory', [city, 'memory', 'memory'], 'the browser gave too little memory'],
  ];
  for (const [what, outcomes, error] of cases) {
    const answer = await askWorker(outcomes);
    assert.deepEqual([answer.bytes, answer.error, answer.makings], [undefined, error, 3], what);
  }
  assert.equal((await askWorker([], 'music.mp3')).error, 'music.mp3 is none of the clouds this page makes');
});
