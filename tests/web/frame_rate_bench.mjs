// tests/web/frame_rate_bench.mjs: the page's figures in headless Chromium, with threads and on one
// thread: how soon it is playable (Play enabled, the files loaded), the frames shown
// (window.korvanFrames) over the tower scene and the city flight while the show plays, and how
// fast the module draws and shows frames back to back, with no wait for the display. Prints
// figures and checks nothing. Run through frame_rate_bench.sh (node frame_rate_bench.mjs [all |
// drawn | played] with the page served, see with_servers.sh).
import {titleIs, withPage} from './browser.mjs';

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

// Samples korvanFrames while the show plays; the show's time counts from its first frame.
async function playedRates(url, setUp) {
  const rates = {};
  await withPage(`${url}index.html?autoplay`, async page => {
    await page.waitForFunction(() => window.korvanFrames > 0, {timeout: 30000, polling: 10});
    const start = Date.now();
    const framesAt = {};
    for (const [name, from, to] of scenes) {
      for (const at of [from, to]) {
        await new Promise(done => setTimeout(done, start + at * 1000 - Date.now()));
        framesAt[at] = await page.evaluate(() => window.korvanFrames);
      }
      rates[name] = (framesAt[to] - framesAt[from]) / (to - from);
    }
  }, setUp);
  return rates;
}

// Draws and shows 60 moments of each scene one after another, as fast as the module can, once
// untimed and then timed: the browser compiles the module's hot functions again, optimized, only
// after they have run a while, and the first frames grow the splat lists.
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
        draw();
        const began = performance.now();
        draw();
        return 60 / ((performance.now() - began) / 1000);
      }, from, to);
    }
  }, setUp);
  return rates;
}

// Which figures: all, or only those drawn back to back (the quick comparison of two builds) or
// only those shown while playing.
const parts = process.argv[2] || 'all';
// The plain server's page would take threads through its service worker; kept from it, the page
// plays on one thread, the single-thread module's figures.
const withoutServiceWorker = page => page.setBypassServiceWorker(true);
for (const [mode, url, setUp, isolated] of [
  ['threads', process.env.KORVAN_THREADED_URL, undefined, true],
  ['one thread', process.env.KORVAN_PLAIN_URL, withoutServiceWorker, false]]) {
  if (parts === 'all')
    console.log(`${mode.padEnd(10)} playable after ${await playableAfter(url, setUp)} ms`);
  const played = parts !== 'drawn' ? await playedRates(url, setUp) : null;
  const drawn = parts !== 'played' ? await drawingRates(url, setUp, isolated) : null;
  for (const [name] of scenes) {
    const figures = [];
    if (played)
      figures.push(`${played[name].toFixed(1)} frames/s shown while playing`);
    if (drawn)
      figures.push(`${drawn[name].toFixed(1)} frames/s drawn back to back`);
    console.log(`${mode.padEnd(10)} ${name.padEnd(11)}: ${figures.join(', ')}`);
  }
}
