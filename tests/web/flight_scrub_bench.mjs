// tests/web/flight_scrub_bench.mjs: how soon the flight editor's preview draws the moment the
// playhead is dragged to, for the default city in headless Chromium: the playhead dragged across
// the city flight on the time line by the mouse, a move each display frame; for each move, the
// time until a still of it (or of a later move: the latest wins) is on #preview; the worker's
// drawing time of a still; and how late the page's thread took each move (its input's delay), to
// show that a still being drawn never holds the page up. Prints figures; passes or fails on no
// clock. Usage: taskset -c 0,1 node flight_scrub_bench.mjs URL (see flight_scrub_bench.sh).
import {withPage} from './browser.mjs';

const url = `${process.argv[2]}make.html`;
const rounds = Number(process.env.KORVAN_ROUNDS || 3);

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
};
const figures = values => ['median', 0.5, 'p90', 0.9, 'max', 1]
  .reduce((text, name, i, all) => i % 2 ? text : `${text} ${name} ${quantile(values, all[i + 1]).toFixed(1)}`, '');

await withPage(url, async page => {
  await page.setViewport({width: 1280, height: 2000});
  await page.waitForFunction(() => document.getElementById('preview').dataset.ready === 'true',
                             {timeout: 120000, polling: 100});
  console.log(`cores: ${await page.evaluate(() => navigator.hardwareConcurrency)}`);
  await page.evaluate(() => {
    window.scrubMoves = [];
    document.getElementById('flight-timeline').addEventListener('pointermove', event => {
      window.scrubMoves.push({at: performance.now(), delay: performance.now() - event.timeStamp});
    });
  });
  const line = await (await page.$('#flight-timeline')).boundingBox();
  const xOf = seconds => line.x + seconds / 58 * line.width;
  for (let round = 1; round <= rounds; ++round) {
    await page.evaluate(() => {
      window.scrubMoves = [];
      window.korvanPreviewShown = [];
    });
    await page.mouse.move(xOf(18.5), line.y + line.height - 10);
    await page.mouse.down();
    const steps = 180;
    for (let i = 1; i <= steps; ++i) {
      await page.mouse.move(xOf(18.5 + 19 * i / steps), line.y + line.height - 10);
      await new Promise(done => setTimeout(done, 16));
    }
    await page.mouse.up();
    await page.evaluate(() => preview.settled());
    const {moves, shown} = await page.evaluate(() => ({moves: window.scrubMoves, shown: window.korvanPreviewShown}));
    // A move is answered by the first still shown that was asked for at or after it.
    const answers = moves.map(move => {
      const still = shown.find(s => s.askedAt >= move.at - 0.01);
      return still ? still.shownAt - move.at : NaN;
    }).filter(Number.isFinite);
    console.log(`round ${round}: ${moves.length} moves, ${shown.length} stills drawn`);
    console.log(`  move to its moment on #preview (ms):${figures(answers)}`);
    console.log(`  a still drawn in the worker (ms):${figures(shown.map(s => s.drawMs))}`);
    console.log(`  a move's input delay on the page's thread (ms):${figures(moves.map(m => m.delay))}`);
  }
});
