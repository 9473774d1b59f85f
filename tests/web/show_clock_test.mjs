// tests/web/show_clock_test.mjs: the page's show clock (web/show_clock.js) fed what browsers
// report, reading by reading: it never goes back, moves on with real time, and keeps the picture
// with the music heard wherever the browser's readings allow it.
// Usage: node show_clock_test.mjs
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import vm from 'node:vm';

const clockScript = new URL('../../web/show_clock.js', import.meta.url);
const {readClock, followMusic, showSeconds} = vm.runInNewContext(
  `${readFileSync(clockScript, 'utf8')}\n({readClock, followMusic, showSeconds})`);

const frameMs = 1000 / 60;
const playAtMs = 2000;   // performance.now() at Play
const runMs = 20000;

// An audio context resumed at Play, its time going on in blocks of chunkMs (as a browser renders
// it), latencyMs from the context to the speakers, stillFrom..stillTo (ms after Play) suspended.
// stamp(readings) gives its output timestamp: {contextTime s, performanceTime ms} or null, from
// the block's own stamp ({contextTime, performanceTime} of the sound leaving the speakers at the
// block's start) and the page's nowMs.
function audioContext({chunkMs = 10, latencyMs = 40, stillFrom = Infinity, stillTo = Infinity,
                       stamp = ({own}) => own} = {}) {
  // The context's running time (ms) by the page's time ms after Play.
  const runningMs = afterMs => afterMs < stillFrom ? afterMs
    : afterMs < stillTo ? stillFrom : afterMs - (stillTo - stillFrom);
  return {
    // What the page reads at afterMs: the context's time and its stamp, and the context's time
    // of the sound heard then (s).
    at(afterMs, calls) {
      const blockMs = Math.floor(runningMs(afterMs) / chunkMs) * chunkMs;
      const contextTime = blockMs / 1000;
      // The page's time of the block's start (while suspended: of the last block before).
      const blockAtMs = playAtMs + blockMs + (afterMs >= stillTo ? stillTo - stillFrom : 0);
      const own = blockMs > latencyMs
        ? {contextTime: (blockMs - latencyMs) / 1000, performanceTime: blockAtMs} : null;
      return {
        reading: {contextTime, stamp: stamp({own, nowMs: playAtMs + afterMs, contextTime, calls})},
        heard: Math.max(runningMs(afterMs) - latencyMs, 0) / 1000,
      };
    },
  };
}

// Plays runMs of frames from Play, the music started musicAfterMs after Play (0: with Play) at the
// show's moment then: each frame's {afterMs, ms (the show's ms from its first reading), inStepMs
// (the show less the music heard, null before the music)}.
function play(context, musicAfterMs = 0) {
  const frames = [];
  let clock = null;
  let music = null;   // {startedAt: the context's time at its start (s), offset: s into it}
  for (let afterMs = 0, calls = 0; afterMs <= runMs; afterMs += frameMs) {
    const nowMs = playAtMs + afterMs;
    if (!music && afterMs >= musicAfterMs) {
      clock = readClock(clock, {nowMs, music: null});
      music = {startedAt: context.at(afterMs, calls).reading.contextTime, offset: showSeconds(clock)};
      clock = followMusic(clock, music.startedAt);
    }
    const {reading, heard} = context.at(afterMs, ++calls);
    clock = readClock(clock, {nowMs, music: music && reading});
    const showMs = clock.ms - clock.startMs;
    const heardMs = music && (music.offset + Math.max(heard - music.startedAt, 0)) * 1000;
    frames.push({afterMs, ms: showMs, inStepMs: music && showMs - heardMs});
  }
  return frames;
}

// WebKit's stamps: the performance time on a line of its own (3328 ms when performance.now()
// read 1811, 6340 at 3317, 9359 at 4826).
const webkitStamps = ({own, nowMs}) => own && {contextTime: own.contextTime, performanceTime: 2 * nowMs - 294};

// Each browser's behaviour with how close the picture stays to the music heard (ms, from a second
// after Play; null: not at all, the browser keeps them apart) and how far behind real time the
// show may fall by the end.
const browsers = [
  ['Chromium: no stamps for the first calls, then true ones',
   audioContext({stamp: ({own, calls}) => (calls <= 3 ? {contextTime: 0, performanceTime: 0} : own)}), 20, 50],
  ['WebKit: stamps off performance.now()\'s line', audioContext({latencyMs: 3, stamp: webkitStamps}), 20, 50],
  ['no getOutputTimestamp: the context\'s time', audioContext({stamp: () => null}), 60, 50],
  ['a stamp on a line 10 % fast, past for its first 3 s',
   audioContext({stamp: ({own}) => own && {...own, performanceTime: 1.1 * own.performanceTime - 300 - 0.1 * playAtMs}}), 60, 50],
  ['a stamp that jumps back 2 s for a second',
   audioContext({stamp: ({own, nowMs}) => (own && nowMs > 8000 && nowMs < 9000
     ? {...own, contextTime: own.contextTime - 2} : own)}), 60, 50],
  ['a stamp in the future by 100 ms', audioContext({stamp: ({own}) => own && {...own, performanceTime: own.performanceTime + 100}}), 60, 50],
  ['a context suspended from 5 to 9 s', audioContext({stillFrom: 5000, stillTo: 9000}), null, 400],
  ['a context that never moves', audioContext({stillFrom: 0, stillTo: Infinity}), null, 400],
];

test('the show\'s clock in each browser\'s behaviour', async t => {
  for (const [name, context, inStepMs, lagMs] of browsers) {
    for (const musicAfterMs of [0, 3000]) {
      await t.test(`${name}, the music from ${musicAfterMs / 1000} s`, () => {
        const frames = play(context, musicAfterMs);
        for (let i = 1; i < frames.length; ++i)
          assert.ok(frames[i].ms >= frames[i - 1].ms, `back at ${frames[i].afterMs} ms: ${frames[i - 1].ms} to ${frames[i].ms}`);
        const last = frames[frames.length - 1];
        assert.ok(last.ms <= last.afterMs + 20 && last.ms >= last.afterMs - lagMs,
                  `the show at ${last.ms} ms after ${last.afterMs} ms`);
        if (inStepMs === null)
          return;
        for (const frame of frames.filter(f => f.inStepMs !== null && f.afterMs > musicAfterMs + 1000))
          assert.ok(Math.abs(frame.inStepMs) <= inStepMs, `${frame.inStepMs} ms from the music at ${frame.afterMs} ms`);
      });
    }
  }
});

test('a clock with no music runs on performance.now() from its first reading', () => {
  let clock = null;
  for (const nowMs of [1234.5, 1250.2, 1250.2, 1300.9])
    clock = readClock(clock, {nowMs, music: null});
  assert.equal(clock.startMs, 1234);
  assert.equal(clock.ms, 1300);
  assert.equal(showSeconds(clock), 0.066);
  assert.equal(showSeconds(null), 0);
});
