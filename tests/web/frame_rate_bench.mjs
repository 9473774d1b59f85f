// tests/web/frame_rate_bench.mjs: the page's figures in headless Chromium, with threads and on one
// thread: how soon it is playable (Play enabled, the files loaded), the frames shown
// (window.korvanFrames) over the tower scene and the city flight while the show plays, with where
// the time went meanwhile (the page's animation frames, its thread's time in korvan_frame, each
// thread's time run and waiting for a core, in every process of the browser), and how fast the
// module draws and shows frames back to back, with no wait for the display, and draws them alone
// (as the desktop's figures beside them are drawn). Prints figures and checks nothing. Run
// through frame_rate_bench.sh (node frame_rate_bench.mjs [all | drawn | played [threads |
// one-thread]] with the page served, see with_servers.sh); alternated draws the page's and the
// desktop's frames in turn.
import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync} from 'node:fs';
import {titleIs, withPage, withoutServiceWorker} from './browser.mjs';

const scenes = [['tower scene', 1, 17], ['city flight', 19, 37]];  // seconds into the show

// Milliseconds from the start of the page's loading to an enabled Play control.
async function playableAfter(url, setUp) {
  let ms = 0;
  await withPage('about:blank', async page => {
    const began = Date.now();
    await page.goto(`${url}index.html`);
    await page.waitForSelector('#play:not([disabled])', {timeout: 60000});
    ms = Date.now() - began;
  }, setUp);
  return ms;
}

// The time (ms) each thread of the browser's processes (pid and its descendants) has run so far
// and waited for a core while ready to run, by tid: {name: what the process is and the thread's
// name, ran, waited}.
function threadTimes(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry))
      continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}  // gone meanwhile
  }
  const ours = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [child, parent] of parents) {
      if (ours.has(parent) && !ours.has(child)) {
        ours.add(child);
        grown = true;
      }
    }
  }
  const times = new Map();
  for (const process of ours) {
    try {
      const kind = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${process}/cmdline`, 'utf8'));
      for (const task of readdirSync(`/proc/${process}/task`)) {
        const thread = readFileSync(`/proc/${process}/task/${task}/comm`, 'utf8').trim();
        const [ran, waited] = readFileSync(`/proc/${process}/task/${task}/schedstat`, 'utf8')
          .split(' ').map(ns => Number(ns) / 1e6);
        times.set(Number(task), {name: `${kind ? kind[1] : 'browser'} ${thread}`, ran, waited});
      }
    } catch {}  // gone meanwhile
  }
  return times;
}

// The threads' shares of a core between two threadTimes readings over seconds, run / waited for
// a core, the busiest first, those under 2% left out: "renderer chromium 0.21/0.03, ...".
function busyThreads(before, after, seconds) {
  const shares = [];
  let ran = 0, waited = 0;
  for (const [tid, now] of after) {
    const then = before.get(tid) ?? {ran: 0, waited: 0};
    const share = [(now.ran - then.ran) / 1000 / seconds, (now.waited - then.waited) / 1000 / seconds];
    ran += share[0];
    waited += share[1];
    if (share[0] + share[1] >= 0.02)
      shares.push([now.name, ...share]);
  }
  shares.sort((a, b) => b[1] - a[1]);
  return `cores run / waited for: ${ran.toFixed(2)} / ${waited.toFixed(2)}: ` +
    shares.map(([name, run, wait]) => `${name} ${run.toFixed(2)}/${wait.toFixed(2)}`).join(', ');
}

// Samples korvanFrames while the show plays; the show's time counts from its first frame. Beside
// the rate, where the time went over each scene: the animation frames the page got (korvan_frame
// calls) a second, the page's thread's ms in korvan_frame per call and at most, the calls that
// found no new frame, and each thread's time run and waiting for a core.
async function playedRates(url, setUp) {
  const rates = {};
  await withPage(`${url}index.html?autoplay`, async page => {
    await page.waitForFunction(() => window.korvanFrames > 0, {timeout: 30000, polling: 10});
    const start = Date.now();
    await page.evaluate(() => {
      const frame = korvan._korvan_frame;
      const calls = window.korvanFrameCalls = {count: 0, ms: 0, longest: 0, notReady: 0};
      korvan._korvan_frame = () => {
        const began = performance.now();
        const shown = frame();
        const ms = performance.now() - began;
        calls.count++;
        calls.ms += ms;
        calls.longest = Math.max(calls.longest, ms);
        calls.notReady += shown === 2 ? 1 : 0;
        return shown;
      };
    });
    const pid = page.browser().process().pid;
    const at = {};
    for (const [name, from, to] of scenes) {
      for (const second of [from, to]) {
        await new Promise(done => setTimeout(done, start + second * 1000 - Date.now()));
        at[second] = await page.evaluate(() => {
          const calls = window.korvanFrameCalls;
          const reading = {frames: window.korvanFrames, ...calls};
          calls.longest = 0;
          return reading;
        });
        at[second].threads = threadTimes(pid);
      }
      const [first, last] = [at[from], at[to]];
      const calls = last.count - first.count;
      rates[name] = {
        shown: (last.frames - first.frames) / (to - from),
        calls: `${(calls / (to - from)).toFixed(1)} animation frames/s, ` +
          `${((last.ms - first.ms) / calls).toFixed(2)} ms in korvan_frame (at most ` +
          `${last.longest.toFixed(1)}), ${last.notReady - first.notReady} found none new`,
        threads: busyThreads(first.threads, last.threads, to - from),
      };
    }
  }, setUp);
  return rates;
}

// Draws and shows 60 moments of each scene one after another, as fast as the module can, once
// untimed and then timed: the browser compiles the module's hot functions again, optimized, only
// after they have run a while, and the first frames grow the splat lists. Then the same drawn and
// not shown, as the desktop's figures are: {shown, unshown} frames a second.
async function drawingRates(url, setUp, isolated) {
  const rates = {};
  await withPage(`${url}index.html?at=0`, async page => {
    await titleIs(page, 'korvan: still ready', 30000);
    if (await page.evaluate(() => crossOriginIsolated) !== isolated)
      throw new Error(`the page at ${url} is${isolated ? ' not' : ''} cross-origin isolated`);
    for (const [name, from, to] of scenes) {
      rates[name] = await page.evaluate((from, to) => {
        const draw = () => {
          for (let i = 0; i < 60; ++i)
            korvan._korvan_still(Math.round((from + (to - from) * i / 60) * 1000));
        };
        const timed = () => {
          const began = performance.now();
          draw();
          return 60 / ((performance.now() - began) / 1000);
        };
        draw();
        const shown = timed();
        const show = korvan.showFrame;
        korvan.showFrame = () => {};
        const unshown = timed();
        korvan.showFrame = show;
        return {shown, unshown};
      }, from, to);
    }
  }, setUp);
  return rates;
}

// The page with threads and on one thread, each with the desktop benchmark's option for the same.
const modes = [
  ['threads', process.env.KORVAN_THREADED_URL, undefined, true, []],
  ['one thread', process.env.KORVAN_PLAIN_URL, withoutServiceWorker, false, ['--one-thread']]];

// The frames drawn back to back by the page and by the desktop (bench/drawn_frame_rates, run in
// folder, the files the page is served), alternated round by round, so that a slower spell of the
// host falls on both; prints each round, then each figure's best round and the page's rate as a
// share of the desktop's, with the frames shown and with nothing shown, as the desktop draws them.
async function alternatedRates(rounds, desktopBench, folder) {
  const best = {};
  const keep = (key, value) => { best[key] = Math.max(best[key] ?? 0, value); };
  const line = (mode, name, page, desktop) =>
    `${mode.padEnd(10)} ${name.padEnd(11)}: page ${page.shown.toFixed(1)} (${page.unshown.toFixed(1)} ` +
    `not shown), desktop ${desktop.toFixed(1)} frames/s`;
  for (let round = 1; round <= rounds; ++round) {
    for (const [mode, url, setUp, isolated, option] of modes) {
      const page = await drawingRates(url, setUp, isolated);
      const printed = execFileSync(desktopBench, option,
                                   {cwd: folder, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
      for (const [name] of scenes) {
        const desktop = Number(new RegExp(`${name} *: ([0-9.]+) frames/s`).exec(printed)[1]);
        console.log(`round ${round} ${line(mode, name, page[name], desktop)}`);
        keep(`${mode} ${name} shown`, page[name].shown);
        keep(`${mode} ${name} unshown`, page[name].unshown);
        keep(`${mode} ${name} desktop`, desktop);
      }
    }
  }
  for (const [mode] of modes) {
    for (const [name] of scenes) {
      const [shown, unshown, desktop] =
        ['shown', 'unshown', 'desktop'].map(what => best[`${mode} ${name} ${what}`]);
      console.log(`best of ${rounds} ${line(mode, name, {shown, unshown}, desktop)}: ` +
                  `${(shown / desktop).toFixed(3)} of it (${(unshown / desktop).toFixed(3)} not shown)`);
    }
  }
}

// Which figures: all, or only those drawn back to back (the quick comparison of two builds) or
// only those shown while playing, with threads and on one thread or only one of them (threads,
// one-thread); or alternated ROUNDS DESKTOP_BENCH FOLDER (see alternatedRates).
const parts = process.argv[2] || 'all';
const onlyMode = process.argv[3];
if (parts === 'alternated') {
  await alternatedRates(Number(process.argv[3]), process.argv[4], process.argv[5]);
  process.exit(0);
}
for (const [mode, url, setUp, isolated] of modes) {
  if (onlyMode && onlyMode !== mode.replace(' ', '-'))
    continue;
  if (parts === 'all')
    console.log(`${mode.padEnd(10)} playable after ${await playableAfter(url, setUp)} ms`);
  const played = parts !== 'drawn' ? await playedRates(url, setUp) : null;
  const drawn = parts !== 'played' ? await drawingRates(url, setUp, isolated) : null;
  for (const [name] of scenes) {
    const figures = [];
    if (played)
      figures.push(`${played[name].shown.toFixed(1)} frames/s shown while playing`);
    if (drawn)
      figures.push(`${drawn[name].shown.toFixed(1)} frames/s drawn back to back ` +
                   `(${drawn[name].unshown.toFixed(1)} not shown)`);
    console.log(`${mode.padEnd(10)} ${name.padEnd(11)}: ${figures.join(', ')}`);
    if (played)
      console.log(`  ${played[name].calls}\n  ${played[name].threads}`);
  }
}
