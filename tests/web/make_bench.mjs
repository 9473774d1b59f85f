// tests/web/make_bench.mjs: times making the city from one large scan in the page (cross-origin
// isolated, on threads, and plain, on one thread) against native korvan-cloud convert with the
// same options on the same file, and its plan beside the served tower (as the page draws it), with
// the memory each takes. The page is timed by its own clock, from the scan's coming to the made
// title, once its converter has started (its status says Ready). Prints figures only.
// Usage (see make_bench.sh): node make_bench.mjs KORVAN_CLOUD SCAN WEB_FOLDER, with
// KORVAN_THREADED_URL and KORVAN_PLAIN_URL serving WEB_FOLDER.
import {spawnSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, dirname, join} from 'node:path';

import {launchBrowser} from './browser.mjs';
import {sampleGrowth} from './process_memory.mjs';

const [korvanCloud, scan, web] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'korvan-make-bench-'));

async function makeInPage(url, threads) {
  const browser = await launchBrowser();
  try {
    const [page] = await browser.pages();
    // Kept from the plain server's service worker, which would bring threads.
    await page.setBypassServiceWorker(!threads);
    await page.goto(`${url}make.html`);
    await page.waitForFunction(() => /^Ready/.test(document.getElementById('status').textContent));
    const growth = sampleGrowth(browser.process().pid, 100);
    // The page's own clock from the scan's coming (the input's change event) to the title's
    // change; puppeteer's handing over of the file before it takes 0.2 to 2 s that no person
    // dropping a file waits for, so it is given apart.
    await page.evaluate(() => {
      window.benchTimes = {};
      document.getElementById('scan').addEventListener(
        'change', () => { benchTimes.given = performance.now(); }, {capture: true});
      new MutationObserver(() => {
        if (/^korvan: (made|refused)$/.test(document.title) && !benchTimes.done)
          benchTimes.done = performance.now();
      }).observe(document.querySelector('title'), {childList: true, characterData: true, subtree: true});
    });
    const start = performance.now();
    await (await page.$('#scan')).uploadFile(scan);
    await page.waitForFunction(() => /^korvan: (made|refused)$/.test(document.title),
                               {timeout: 600000, polling: 50});
    const withHandover = (performance.now() - start) / 1000;
    const grown = growth();
    const made = await page.evaluate(() => document.title === 'korvan: made' &&
      {command: korvanMade.command, memory: korvanMade.memory, times: benchTimes});
    if (!made)
      throw new Error(await page.$eval('#status', e => e.textContent));
    const seconds = (made.times.done - made.times.given) / 1000;
    return {seconds, withHandover, ...grown, moduleKb: made.memory / 1024,
            command: made.command};
  } finally {
    await browser.close();
  }
}

// Seconds and peak resident kilobytes of one korvan-cloud run.
function timed(args, cwd) {
  const timing = join(scratch, 'time');
  const run = spawnSync('/usr/bin/time', ['-f', '%e %M', '-o', timing, korvanCloud, ...args], {cwd});
  if (run.status !== 0)
    throw new Error(String(run.stderr));
  const [seconds, kb] = readFileSync(timing, 'utf8').trim().split(/\s+/).map(Number);
  return {seconds, kb};
}

function nativeMaking(command) {
  const convert = timed([...command.split(' '), basename(scan), join(scratch, 'tokyo.bin')],
                        dirname(scan));
  copyFileSync(join(web, 'tower.bin'), join(scratch, 'tower.bin'));
  const plan = timed(['plan', scratch, join(scratch, 'plan.png')], scratch);
  return {convert, plan, seconds: convert.seconds + plan.seconds, kb: Math.max(convert.kb, plan.kb)};
}

try {
  const threaded = await makeInPage(process.env.KORVAN_THREADED_URL, true);
  const plain = await makeInPage(process.env.KORVAN_PLAIN_URL, false);
  const native = nativeMaking(threaded.command);
  const mb = kb => (kb / 1024).toFixed(0);
  console.log(`${basename(scan)}: korvan-cloud ${threaded.command}`);
  console.log(`native              ${native.seconds.toFixed(2)} s (convert ${native.convert.seconds} s, ` +
              `plan ${native.plan.seconds} s)   peak ${mb(native.kb)} MB resident`);
  for (const [name, run] of [['page, threads', threaded], ['page, one thread', plain]])
    console.log(`${name.padEnd(18)}  ${run.seconds.toFixed(2)} s   ` +
                `(${(run.seconds / native.seconds).toFixed(2)}x native; ` +
                `${run.withHandover.toFixed(2)} s with the file's handing over)   module ${mb(run.moduleKb)} MB, ` +
                `the browser grew ${mb(run.grownKb)} MB resident at most ` +
                `(native peak + ${mb(run.grownKb - native.kb)} MB), ${mb(run.ownGrownKb)} MB of it ` +
                `the processes' own (not pages of files or shared between processes)`);
} finally {
  rmSync(scratch, {recursive: true, force: true});
}
