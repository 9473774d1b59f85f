// tests/web/record_bench.mjs: times recording the whole show at 30 frames a second in the page
// (cross-origin isolated, on threads) against korvan-capture's MP4 of the same, with the
// browser's growth in memory while it records. Run on the cores given to it (record_bench.sh
// pins it and korvan-capture to the same two). Prints figures only.
// Usage (see record_bench.sh): node record_bench.mjs KORVAN_CAPTURE WEB_FOLDER, with
// KORVAN_THREADED_URL serving WEB_FOLDER.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {launchBrowser} from './browser.mjs';
import {sampleGrowth} from './process_memory.mjs';

const [capture, web] = process.argv.slice(2);
const fps = 30;
const scratch = mkdtempSync(join(tmpdir(), 'korvan-record-bench-'));

function captureSeconds() {
  const started = performance.now();
  const run = spawnSync(capture, ['--fps', String(fps), '--out', join(scratch, 'show.mp4')],
                        {cwd: web, env: {...process.env, KORVAN_NO_FMA: '1'}});
  if (run.status !== 0)
    throw new Error(String(run.stderr));
  return (performance.now() - started) / 1000;
}

async function recordInPage(url) {
  const browser = await launchBrowser();
  try {
    const [page] = await browser.pages();
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('record').disabled, {timeout: 120000});
    const lengthS = Number(await page.$eval('#record-to', input => input.value));
    const growth = sampleGrowth(browser.process().pid, 250);
    await page.select('#record-fps', String(fps));
    await page.click('#record');
    await page.waitForFunction(() => /recorded|failed/.test(document.title), {timeout: 900000, polling: 500});
    const grown = growth();
    const said = await page.$eval('#record-left', span => span.textContent);
    const seconds = Number((said.match(/in ([\d.]+) s/) || [])[1]);
    const bytes = await page.evaluate(() => (window.korvanVideo ? window.korvanVideo.length : 0));
    if (!bytes)
      throw new Error(said);
    return {lengthS, seconds, bytes, ...grown};
  } finally {
    await browser.close();
  }
}

try {
  const page = await recordInPage(process.env.KORVAN_THREADED_URL);
  const native = captureSeconds();
  const mb = kb => (kb / 1024).toFixed(0);
  console.log(`the whole show (${page.lengthS} s) at ${fps} frames a second`);
  console.log(`korvan-capture (MP4)   ${native.toFixed(1)} s`);
  console.log(`the page, threads      ${page.seconds.toFixed(1)} s (${(page.seconds / page.lengthS).toFixed(2)}x ` +
              `the show's length, ${(page.seconds / native).toFixed(2)}x korvan-capture), ` +
              `${(page.bytes / 1e6).toFixed(1)} MB of video; the browser grew ${mb(page.grownKb)} MB ` +
              `resident at most, ${mb(page.ownGrownKb)} MB of it the processes' own`);
} finally {
  rmSync(scratch, {recursive: true, force: true});
}
