// tests/web/show_file_test.mjs: the page plays the site's show.json: the default show's file
// draws the built-in show's stills, a keyed flight over a further cloud draws the native capture's
// stills, a bad file is named in the status while the default show plays, and a show as long as
// its 150 s music knows that length as the browser decodes it and ends after it.
// Usage (see run.sh): node show_file_test.mjs KORVAN_CAPTURE WEB_FOLDER, with KORVAN_THREADED_URL
// and KORVAN_PLAIN_URL serving WEB_FOLDER.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {titleIs, withPage, withoutServiceWorker} from './browser.mjs';
import {differingPixels} from './pictures.mjs';

const [capture, data] = process.argv.slice(2).map(path => resolve(path));
const threadedUrl = process.env.KORVAN_THREADED_URL;
const plainUrl = process.env.KORVAN_PLAIN_URL;
const defaultShow = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../docs/default-show.json'));
const keyedShow = Buffer.from(JSON.stringify({
  'korvan-show': 1, length: 6, scenes: [
    {from: 0, to: 6, cloud: 'harbour.bin', opacity: [[0, 0.3], [3, 0.9]], background: 0.15,
     camera: {keys: [{at: 1, eye: [0, -1, -8], look: [0, 0, 0]},
                     {at: 2.5, eye: [6, -2, -5], look: [1, 0, 0], up: [0, -1, 1]},
                     {at: 4, eye: [8, -0.5, 2], look: [0, 0.5, 0]}]}},
    {from: 4.5, to: 6, cloud: 'tower', camera: 'tower-orbit', logo: true}]}));
const work = mkdtempSync(join(tmpdir(), 'korvan-show-file-'));
const harbour = readFileSync(join(data, 'tokyo.bin'));
let longMusic = null;

// A folder like the site's, with show.json (and harbour.bin beside it).
function showFolder(name, show) {
  const folder = join(work, name);
  execFileSync('mkdir', ['-p', folder]);
  for (const file of ['tokyo.bin', 'tower.bin', 'logo.png', 'music.mp3'])
    symlinkSync(join(data, file), join(folder, file));
  writeFileSync(join(folder, 'harbour.bin'), harbour);
  if (show)
    writeFileSync(join(folder, 'show.json'), show);
  return folder;
}
const still = (folder, at) => {
  const path = join(folder, `native-${at}.png`);
  execFileSync(capture, ['--at', at, '--out', path],
               {cwd: folder, stdio: 'ignore', env: {...process.env, KORVAN_NO_FMA: '1'}});
  return path;
};

before(() => {
  execFileSync('sox', ['-n', '-r', '32000', '-c', '1', join(work, 'tone.wav'), 'synth', '150',
                       'sine', '440', 'vol', '0.1']);
  execFileSync('lame', ['--quiet', '-m', 'm', '-b', '48', join(work, 'tone.wav'), join(work, 'long.mp3')]);
  longMusic = readFileSync(join(work, 'long.mp3'));
});
after(() => rmSync(work, {recursive: true, force: true}));

// Serves the files given (by name: bytes, or null for none) in place of the site's.
const serving = files => async page => {
  await page.setRequestInterception(true);
  page.on('request', request => {
    const name = new URL(request.url()).pathname.slice(1);
    // A request the page gave up (a page opened over it) can no longer be answered: Firefox's
    // driver says so, the others say nothing.
    if (!(name in files))
      return request.continue().catch(() => {});
    const headers = {'Cross-Origin-Resource-Policy': 'same-origin'};
    const body = files[name];
    request.respond(body ? {status: 200, body, headers} : {status: 404, body: '', headers})
      .catch(() => {});
  });
};

// serving(files) for the plain server's page, kept from the site's service worker (whose fetches
// a driver's interception does not see in every engine), so on one thread.
const servingPlain = files => Object.assign(async page => {
  await withoutServiceWorker(page);
  await serving(files)(page);
}, {launch: withoutServiceWorker.launch});

// The still at seconds at, the page opened at it unless it is there already.
async function shotAt(page, url, at, name) {
  if (page.url() !== `${url}index.html?at=${at}`)
    await page.goto(`${url}index.html?at=${at}`);
  await titleIs(page, 'korvan: still ready', 30000);
  const shot = join(work, `${name}-${at}.png`);
  await page.screenshot({path: shot});
  return shot;
}

describe('the page with a show file', {concurrency: true}, () => {
  test('the default show\'s file draws the built-in show', () => {
    const builtIn = showFolder('built-in', null);
    return withPage(`${plainUrl}index.html?at=9`, async page => {
      for (const at of ['9', '30', '45'])
        assert.equal(differingPixels(await shotAt(page, plainUrl, at, 'default'), still(builtIn, at)), 0,
                     `at ${at} s`);
    }, servingPlain({'show.json': defaultShow}));
  });

  test('a keyed flight over a further cloud draws the native stills, with threads', () => {
    const keyed = showFolder('keyed', keyedShow);
    return withPage(`${threadedUrl}index.html?at=1`, async (page, lines) => {
      for (const at of ['1', '2.5', '3.2', '5'])
        assert.equal(differingPixels(await shotAt(page, threadedUrl, at, 'keyed'), still(keyed, at)), 0,
                     `at ${at} s`);
      assert.ok(lines.includes(`loaded ${harbour.length} bytes`));
    }, serving({'show.json': keyedShow, 'harbour.bin.gz': null, 'harbour.bin': harbour}));
  });

  test('a bad show file is named in the status and the default show plays', () =>
    withPage(`${plainUrl}index.html`, async page => {
      await titleIs(page, 'korvan: ready', 30000);
      const status = await page.$eval('#status', element => element.textContent);
      assert.match(status, /show\.json: scenes\[0\]\.to: is not after from \(3 s, from 5 s\); the default show plays\./);
      assert.equal(await page.evaluate(() => window.korvanShowLengthMs), 58000);
    }, servingPlain({'show.json': Buffer.from('{"korvan-show": 1, "length": 9, "scenes": [{"from": 5, ' +
                                              '"to": 3, "cloud": "city", "camera": "city-flight"}]}')})));

  test('a show as long as its 150 s music ends after 150 s', () =>
    withPage(`${threadedUrl}index.html?autoplay`, async (page, lines) => {
      await titleIs(page, 'korvan: ready', 30000);
      const started = Date.now();
      await page.waitForFunction(() => music !== null && window.korvanShowLengthMs !== 58000,
                                 {timeout: 30000, polling: 50});
      const {length, decoded} = await page.evaluate(() => ({length: window.korvanShowLengthMs,
                                                            decoded: music.duration * 1000}));
      assert.equal(length, 150000);
      // One MP3 frame of 1152 samples at 32 kHz: 36 ms.
      assert.ok(Math.abs(decoded - length) <= 36, `decoded ${decoded} ms, the show ${length} ms`);
      await titleIs(page, 'korvan: ended', 175000);
      const seconds = (Date.now() - started) / 1000;
      assert.ok(seconds > 148 && seconds < 160, `ended after ${seconds} s`);
      assert.ok(!lines.some(line => line.startsWith('page error')));
    }, serving({'show.json': Buffer.from('{"korvan-show": 1, "length": "music", "scenes": [{"from": 0, ' +
                                         '"to": 200, "cloud": "city", "camera": "city-flight"}]}'),
                'music.mp3': longMusic})));
});
