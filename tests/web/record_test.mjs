// tests/web/record_test.mjs: Record video on the show page: the file's frames against
// korvan-capture's pictures of the same moments (every one there, in order, none doubled, the
// picture no worse than korvan-capture's own MP4), its streams as ffprobe reads them, the sound's
// length, playing to its end, a hidden tab that goes on, one thread, Cancel, no encoder, and
// memory running short. A browser with no encoder skips with the reason it gives.
// Usage (see run.sh): node record_test.mjs KORVAN_CAPTURE WEB_FOLDER, with KORVAN_THREADED_URL
// and KORVAN_PLAIN_URL serving WEB_FOLDER.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, describe} from 'node:test';

import {engine, titleIs, withPage, withoutServiceWorker} from './browser.mjs';
import {test} from './known_failures.mjs';
import {recordOff, recordedBytes, startRecording} from './recording.mjs';
import {compareFrames, decodedFrames} from './video_frames.mjs';

const [capture, data] = process.argv.slice(2);
const threadedUrl = process.env.KORVAN_THREADED_URL;
const plainUrl = process.env.KORVAN_PLAIN_URL;
const work = mkdtempSync(join(tmpdir(), 'korvan-record-'));
after(() => rmSync(work, {recursive: true, force: true}));

function captured(args) {
  execFileSync(capture, args, {cwd: data, stdio: 'ignore', env: {...process.env, KORVAN_NO_FMA: '1'}});
}

function probe(file) {
  return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams',
                                             '-show_format', '-of', 'json', file]));
}

// The recording of [from, to) at fps in file is frame-exact and carries the part's sound, and is
// no worse a picture than korvan-capture's MP4 of the same part.
function checkRecording(file, {fps, from, to}) {
  const {streams} = probe(file);
  const videos = streams.filter(stream => stream.codec_type === 'video');
  const sounds = streams.filter(stream => stream.codec_type === 'audio');
  assert.equal(videos.length, 1, 'one video stream');
  assert.equal(sounds.length, 1, 'one audio stream');
  const [video] = videos;
  const [sound] = sounds;
  const count = Math.ceil(to * fps - 1e-9) - Math.ceil(from * fps - 1e-9);
  assert.deepEqual([video.width, video.height, video.r_frame_rate, Number(video.nb_read_frames)],
                   [1280, 720, `${fps}/1`, count]);
  // One MP3 frame (1152 samples) or one Opus packet (20 ms) at most beyond the part.
  const soundLength = Number(sound.duration || probe(file).format.duration);
  const frameLength = sound.codec_name === 'mp3' ? 1152 / Number(sound.sample_rate) : 0.02;
  assert.ok(soundLength >= to - from - 1e-3 && soundLength <= to - from + frameLength + 1e-3,
            `sound of ${soundLength} s for a part of ${to - from} s`);

  const pictures = join(work, `pictures-${fps}-${from}/`);
  captured(['--fps', String(fps), '--from', String(from), '--to', String(to), '--out', pictures]);
  const theirs = join(work, `capture-${fps}-${from}.mp4`);
  captured(['--fps', String(fps), '--from', String(from), '--to', String(to), '--out', theirs]);
  const frames = decodedFrames(file);
  const expected = decodedFrames(pictures);
  assert.equal(frames.length, expected.length, 'every frame decoded, none more');
  const ours = compareFrames(frames, expected);
  const native = compareFrames(decodedFrames(theirs), expected);
  assert.deepEqual(ours.misplaced, [], 'frames nearer a neighbour\'s picture than their own');
  assert.ok(ours.psnr >= native.psnr,
            `PSNR ${ours.psnr.toFixed(2)} dB against korvan-capture's MP4 ${native.psnr.toFixed(2)} dB`);
  console.log(`# ${fps} fps ${from}-${to} s: ${video.codec_name} + ${sound.codec_name}, PSNR ` +
              `${ours.psnr.toFixed(2)} dB (korvan-capture's MP4 ${native.psnr.toFixed(2)} dB)`);
  return video.codec_name;
}

// Records part on the page (meanwhile run as it starts) and checks the file; its codec, or null
// where the browser has no encoder (the test then skipped with the button's reason).
async function recordAndCheck(page, t, part, meanwhile = async () => {}) {
  const off = await recordOff(page);
  if (off) {
    t.skip(off);
    return null;
  }
  await startRecording(page, part);
  await meanwhile();
  await titleIs(page, 'korvan: recorded', 300000);
  const file = join(work, `${part.fps}-${part.from}.video`);
  writeFileSync(file, await recordedBytes(page));
  return checkRecording(file, part);
}

describe('Record video', () => {
  test('with threads: frame-exact, its streams and sound, and it plays to its end', async t => {
    const part = {fps: 30, from: 17, to: 20};
    await withPage(threadedUrl, async page => {
      const codec = await recordAndCheck(page, t, part);
      if (!codec)
        return;
      // The browser plays what it made to the end.
      const ended = await page.evaluate(async type => {
        const video = document.createElement('video');
        video.muted = true;
        video.src = URL.createObjectURL(new Blob([window.korvanVideo], {type}));
        document.body.appendChild(video);
        await video.play();
        return new Promise(done => {
          video.onended = () => done(video.currentTime);
          video.onerror = () => done(-1);
        });
      }, codec === 'h264' ? 'video/mp4' : 'video/webm');
      assert.ok(ended >= 2.9, `played to ${ended} s`);
    });
  });

  test('with no H.264 encoder: VP9 and Opus in WebM, frame-exact', async t => {
    const noH264 = page => page.evaluateOnNewDocument(() => {
      const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = config =>
        (config.codec.startsWith('avc1') ? Promise.resolve({supported: false, config}) : supported(config));
    });
    await withPage(threadedUrl, async page => {
      const codec = await recordAndCheck(page, t, {fps: 30, from: 30, to: 31.5});
      if (codec)
        assert.equal(codec, 'vp9');
    }, noH264);
  });

  test('a hidden tab goes on recording', async t => {
    const part = {fps: 25, from: 8.5, to: 9.5};
    await withPage(threadedUrl, page => recordAndCheck(page, t, part, async () => {
      const other = await page.browser().newPage();
      await other.bringToFront();
      assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    }));
  });

  test('on one thread, at 60 frames a second', async t => {
    const part = {fps: 60, from: 40, to: 41};
    await withPage(plainUrl, page => recordAndCheck(page, t, part), withoutServiceWorker);
  });

  test('Cancel stops it with nothing made', async t => {
    await withPage(threadedUrl, async page => {
      const off = await recordOff(page);
      if (off)
        return t.skip(off);
      await startRecording(page, {fps: 30, from: 0, to: 58});
      await page.waitForFunction(() => document.getElementById('record-progress').value > 0.01);
      await page.click('#record-cancel');
      await titleIs(page, 'korvan: recording cancelled', 60000);
      assert.equal(await page.evaluate(() => window.korvanVideo), undefined);
      assert.match(await page.$eval('#record-left', span => span.textContent), /cancelled/);
      assert.equal(await page.$eval('#record', button => button.disabled), false);
    });
  });

  test('memory running short stops it with a clear message and nothing saved', async t => {
    // The tenth frame's copy cannot be had, as when the browser has no memory left.
    const shortOfMemory = page => page.evaluateOnNewDocument(() => {
      const Frame = VideoFrame;
      let made = 0;
      window.VideoFrame = class extends Frame {
        constructor(...args) {
          if (++made === 10)
            throw new RangeError('Array buffer allocation failed');
          super(...args);
        }
      };
    });
    await withPage(threadedUrl, async page => {
      const off = await recordOff(page);
      if (off)
        return t.skip(off);
      await startRecording(page, {fps: 30, from: 10, to: 12});
      await titleIs(page, 'korvan: recording failed', 60000);
      assert.match(await page.$eval('#record-left', span => span.textContent),
                   /ran out of memory.*nothing was saved/);
      assert.equal(await page.evaluate(() => window.korvanVideo), undefined);
      assert.equal(await page.$eval('#record-save', link => link.hidden), true);
    }, shortOfMemory);
  });

  test('the button is on, and off in WebKitGTK saying why', async () => {
    await withPage(threadedUrl, async page => {
      const off = await recordOff(page);
      if (engine.startsWith('webkit'))
        assert.equal(off, 'Record video: this browser (WebKitGTK) crashes as it encodes a recording');
      else
        assert.equal(off, null);
    });
  });

  test('no video encoder: the button says so and is off', async () => {
    const noEncoder = page => page.evaluateOnNewDocument(() => { delete window.VideoEncoder; });
    await withPage(threadedUrl, async page => {
      assert.equal(await recordOff(page), 'Record video: this browser has no video encoder (WebCodecs)');
    }, noEncoder);
  });
});
