// tests/web/web_test.mjs: the page in headless Chromium: stills equal to the native unfused
// picture with threads and without, the debug lines, the end by itself and by Escape, damaged,
// missing and wrong files that never stop the show, a clock that goes on whatever the browser's
// audio timestamps say, and one thread where threads cannot run.
// Usage (see run.sh): node web_test.mjs KORVAN_CAPTURE WEB_FOLDER, with KORVAN_THREADED_URL and
// KORVAN_PLAIN_URL serving WEB_FOLDER.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {titleIs, withPage, withoutServiceWorker} from './browser.mjs';
import {differingPixels} from './pictures.mjs';

const [capture, data] = process.argv.slice(2);
const threadedUrl = process.env.KORVAN_THREADED_URL;
const plainUrl = process.env.KORVAN_PLAIN_URL;
// Seconds into the show: the tower, the city flight, the city into white (at all but the first,
// the FMA picture differs from the unfused one by a few pixels).
const moments = ['4.5', '9', '25', '30', '45', '52'];
const shots = mkdtempSync(join(tmpdir(), 'korvan-web-'));
const native = at => join(shots, `native-${at}.png`);


before(async () => {
  for (const at of moments) {
    execFileSync(capture, ['--at', at, '--out', native(at)],
                 {cwd: data, stdio: 'ignore', env: {...process.env, KORVAN_NO_FMA: '1'}});
  }
});
after(() => {
  rmSync(shots, {recursive: true, force: true});
});

// A tower.bin cut short, a logo.png that is no image and no music.mp3, served instead.
async function serveDamaged(page) {
  const served = {
    'tower.bin': {status: 200, body: readFileSync(join(data, 'tower.bin')).subarray(0, 1000)},
    'logo.png': {status: 200, body: Buffer.from('\x89PNG\r\n\x1a\n not an image at all')},
    'music.mp3': {status: 404, body: ''},
  };
  await page.setRequestInterception(true);
  page.on('request', request => {
    const answer = served[new URL(request.url()).pathname.slice(1)];
    if (answer)
      request.respond({...answer, headers: {'Cross-Origin-Resource-Policy': 'same-origin'}});
    else
      request.continue();
  });
}

// The audio output's timestamps as a browser may give them: none for the first frames after
// the music starts (the page then reads the context's time), then behind the context's time by
// the output's latency, here 200 ms, each stamped when the context's time last moved.
const lateOutputStamps = page => page.evaluateOnNewDocument(() => {
  let calls = 0;
  let stamped = -1;
  let stamp = {contextTime: 0, performanceTime: 0};
  AudioContext.prototype.getOutputTimestamp = function () {
    if (++calls > 3 && this.currentTime !== stamped) {
      stamped = this.currentTime;
      stamp = {contextTime: Math.max(this.currentTime - 0.2, 0.001), performanceTime: performance.now()};
    }
    return stamp;
  };
});

// WebKit's output timestamps: the performance time on a line of its own, ahead of
// performance.now() and running at twice its rate (3328 ms when performance.now() read 1811, 6340
// at 3317).
const offLineStamps = page => page.evaluateOnNewDocument(() => {
  AudioContext.prototype.getOutputTimestamp = function () {
    return {contextTime: this.currentTime, performanceTime: 2 * performance.now() - 294};
  };
});

// A sound device that starts a second after the page asked for it (as Firefox's may).
const lateSound = page => page.evaluateOnNewDocument(() => {
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () {
    if (!this.startsLate) {
      this.startsLate = true;
      this.suspend().then(() => setTimeout(() => resume.call(this), 1000));
    }
    return new Promise(() => {});
  };
});

// A browser that isolates the page but has no SharedArrayBuffer (as WebKit without it).
const noSharedArrayBuffer = page => page.evaluateOnNewDocument(() => {
  delete globalThis.SharedArrayBuffer;
});

// Presses Play once the page is ready and its music decoded (to start with the first frame).
async function playWithMusic(page) {
  await titleIs(page, 'korvan: ready', 30000);
  await page.waitForFunction(() => music !== null, {timeout: 30000, polling: 50});
  await page.click('#play');
}

const noPageErrors = lines => assert.ok(!lines.some(line => line.startsWith('page error')));
const framesOver = (page, count) =>
  page.waitForFunction(n => window.korvanFrames > n, {timeout: 30000, polling: 50}, count);

describe('the page', {concurrency: true}, () => {
  const servers = [['threads', threadedUrl, true], ['one thread', plainUrl, false]];
  for (const [name, url, isolated] of servers) {
    test(`stills with ${name} equal the native unfused picture`, () =>
      withPage(`${url}index.html?at=${moments[0]}`, async (page, lines) => {
        assert.equal(await page.evaluate(() => crossOriginIsolated), isolated);
        for (const at of moments) {
          if (at !== moments[0])
            await page.goto(`${url}index.html?at=${at}`);
          await titleIs(page, 'korvan: still ready', 30000);
          const shot = join(shots, `${name.replace(' ', '-')}-${at}.png`);
          await page.screenshot({path: shot});
          assert.equal(differingPixels(shot, native(at)), 0, `at ${at} s`);
        }
        noPageErrors(lines);
      }, isolated ? undefined : withoutServiceWorker));
  }

  test('autoplay reports its files, plays on its own and ends after 58 s', () =>
    withPage(`${threadedUrl}index.html?autoplay`, async (page, lines) => {
      // The show's clock starts at Play, which autoplay presses as the page is ready; the first
      // frame may be shown later, while the page's thread takes in the city.
      await titleIs(page, 'korvan: ready', 30000);
      const started = Date.now();
      await framesOver(page, 0);
      // The city comes in after Play.
      await page.waitForFunction(() => window.korvanLoaded.includes('tokyo.bin'), {timeout: 50000, polling: 50});
      for (const name of ['tokyo.bin', 'tower.bin'])
        assert.ok(lines.includes(`loaded ${readFileSync(join(data, name)).length} bytes`));
      assert.ok(lines.includes('logo loaded 256 x 125'));
      await titleIs(page, 'korvan: ended', 75000);
      const seconds = (Date.now() - started) / 1000;
      assert.ok(seconds > 56 && seconds < 66, `ended after ${seconds} s`);
      const frames = await page.evaluate(() => window.korvanFrames);
      assert.ok(frames > 58 * 10, `${frames} frames`);
      assert.match(await page.$eval('#status', status => status.textContent), /ended/);
      noPageErrors(lines);
    }));

  test('a truncated cloud, a broken logo and no music still play, and Escape ends at once', () =>
    withPage(`${threadedUrl}index.html?autoplay`, async (page, lines) => {
      await framesOver(page, 20);
      for (const line of ['loaded 1000 bytes', 'not loaded', 'logo loaded 0 x 0'])
        assert.ok(lines.includes(line), line);
      await page.keyboard.press('Escape');
      await titleIs(page, 'korvan: ended', 5000);
      const frames = await page.evaluate(() => window.korvanFrames);
      await new Promise(done => setTimeout(done, 500));
      assert.equal(await page.evaluate(() => window.korvanFrames), frames);
      noPageErrors(lines);
    }, serveDamaged));

  test('the show plays on when the audio clock steps back as the output\'s timestamps begin', () =>
    withPage(`${threadedUrl}index.html`, async (page, lines) => {
      await playWithMusic(page);
      await framesOver(page, 20);
      assert.notEqual(await page.title(), 'korvan: ended');
      noPageErrors(lines);
    }, lateOutputStamps));

  test('the show moves on when the output\'s timestamps are off performance.now()\'s line', () =>
    withPage(`${threadedUrl}index.html`, async (page, lines) => {
      await playWithMusic(page);
      await framesOver(page, 60);
      const pictures = [join(shots, 'off-line-1.png'), join(shots, 'off-line-2.png')];
      await page.screenshot({path: pictures[0]});
      const frames = await page.evaluate(() => window.korvanFrames);
      await framesOver(page, frames + 60);
      await page.screenshot({path: pictures[1]});
      assert.ok(differingPixels(...pictures) > 10000, 'the picture stood still');
      assert.notEqual(await page.title(), 'korvan: ended');
      noPageErrors(lines);
    }, offLineStamps));

  test('music whose sound starts late joins the show', () =>
    withPage(`${threadedUrl}index.html`, async (page, lines) => {
      await playWithMusic(page);
      await page.waitForFunction(() => musicEnd > 0, {timeout: 10000, polling: 50});
      await framesOver(page, 20);
      assert.notEqual(await page.title(), 'korvan: ended');
      noPageErrors(lines);
    }, lateSound));

  test('an isolated page without SharedArrayBuffer plays on one thread and says so', () =>
    withPage(`${threadedUrl}index.html?autoplay`, async (page, lines) => {
      await titleIs(page, 'korvan: ready', 30000);
      assert.equal(await page.evaluate(() => crossOriginIsolated), true);
      assert.match(await page.$eval('#status', status => status.textContent),
                   /^Ready \(one thread: this browser has no SharedArrayBuffer\)/);
      await framesOver(page, 20);
      noPageErrors(lines);
    }, noSharedArrayBuffer));

  test('picked files: a wrong kind and a damaged cloud are named on the page; Play plays', () => {
    const notes = join(shots, 'notes.txt');
    const damaged = join(shots, 'tokyo.bin');
    writeFileSync(notes, 'shopping list');
    writeFileSync(damaged, readFileSync(join(data, 'tokyo.bin')).subarray(0, 5000));
    return withPage(`${plainUrl}index.html`, async (page, lines) => {
      await page.waitForSelector('#play:not([disabled])', {timeout: 30000});
      await (await page.$('#pick')).uploadFile(notes, damaged);
      await page.waitForFunction(() => /notes\.txt/.test(document.getElementById('status').textContent),
                                 {timeout: 5000, polling: 50});
      const status = await page.$eval('#status', element => element.textContent);
      assert.match(status, /notes\.txt is none of the show's files/);
      assert.match(status, /tokyo\.bin is not a point cloud/);
      assert.ok(lines.includes('loaded 5000 bytes') && lines.includes('not loaded'));
      await page.click('#play');
      await framesOver(page, 20);
      noPageErrors(lines);
    }, withoutServiceWorker);
  });
});
