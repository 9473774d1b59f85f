// tests/web/publish_bench.mjs: a published site opened in a fresh headless Chromium on a throttled
// line (CDP Network.emulateNetworkConditions): prints the
// time to Play, the bytes over the wire before it and in all, and when the city is in.
// Usage: node publish_bench.mjs NAME URL [MBIT_S LATENCY_MS]
import {launchBrowser} from './browser.mjs';

const [name, url, mbit = '20', latency = '40'] = process.argv.slice(2);
const conditions = {offline: false, latency: Number(latency),
                    downloadThroughput: Number(mbit) * 1e6 / 8, uploadThroughput: Number(mbit) * 1e6 / 8};

// Counts the bytes a target takes from the network; the page's answers that its service worker
// gave are counted where the worker fetched them.
async function countBytes(session, totals) {
  const fromWorker = new Set();
  session.on('Network.responseReceived', event => {
    if (event.response.fromServiceWorker)
      fromWorker.add(event.requestId);
  });
  session.on('Network.loadingFinished', event => {
    if (!fromWorker.has(event.requestId))
      totals.bytes += event.encodedDataLength;
  });
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', {cacheDisabled: true});
}

const browser = await launchBrowser();
const totals = {bytes: 0};
// The page's requests are throttled (the answers its service worker passes on among them); the
// worker's own fetches are not, so that no byte is throttled twice.
browser.on('targetcreated', async target => {
  if (target.type() === 'service_worker')
    await countBytes(await target.createCDPSession(), totals).catch(() => {});
});
try {
  const [page] = await browser.pages();
  await page.setViewport({width: 1280, height: 720});
  const session = await page.createCDPSession();
  await countBytes(session, totals);
  await session.send('Network.emulateNetworkConditions', conditions);
  const opened = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById('play').disabled, {timeout: 120000, polling: 20});
  const play = (Date.now() - opened) / 1000;
  const bytesBeforePlay = totals.bytes;
  const threads = await page.evaluate(() => crossOriginIsolated);
  await page.click('#play');
  // A page from before korvanLoaded has every file in before Play.
  await page.waitForFunction(() => !window.korvanLoaded || window.korvanLoaded.includes('tokyo.bin'),
                             {timeout: 120000, polling: 20});
  const city = (Date.now() - opened) / 1000;
  await page.waitForFunction(() => !window.korvanLoaded || window.korvanLoaded.length === 4,
                             {timeout: 120000, polling: 50});
  await new Promise(done => setTimeout(done, 500));
  const mb = bytes => (bytes / 1e6).toFixed(2);
  // The city's scene starts 18 s after Play.
  console.log(`${name} (${mbit} Mbit/s, ${latency} ms, ${threads ? 'threads' : 'one thread'}): ` +
              `Play after ${play.toFixed(2)} s, ${mb(bytesBeforePlay)} MB before it, ` +
              `${mb(totals.bytes)} MB in all; the city in at ${city.toFixed(2)} s ` +
              `(${(city - play).toFixed(2)} s after Play, its scene at 18 s)`);
} finally {
  await browser.close();
}
