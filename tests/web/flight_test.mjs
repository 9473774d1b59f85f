// tests/web/flight_test.mjs: the making page's flight editor in headless Chromium: a flight of five
// keys made by clicks and drags alone, undone and redone, saved as show.json; korvan-capture's
// stills from a folder with that file equal the page's #preview at ten moments, 0 pixels apart;
// the page's warnings are korvan-cloud plan's for the same file; new scenes, fades and times typed,
// a show the module cannot play said on the page; a show file opened replaces the show, one that is
// not JSON is refused and the show kept.
// Usage: node flight_test.mjs KORVAN_CAPTURE KORVAN_CLOUD WEB_FOLDER, with KORVAN_THREADED_URL
// serving WEB_FOLDER (tests/web/with_servers.sh).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, describe, test} from 'node:test';

import {withPage} from './browser.mjs';
import {differingPixels} from './pictures.mjs';

const [capture, korvanCloud, web] = process.argv.slice(2);
const url = `${process.env.KORVAN_THREADED_URL}make.html`;
const scratch = mkdtempSync(join(tmpdir(), 'korvan-flight-'));
after(() => rmSync(scratch, {recursive: true, force: true}));

async function editorReady(page) {
  await page.setViewport({width: 1280, height: 2000});
  await page.waitForFunction(() => document.getElementById('preview').dataset.ready === 'true',
                             {timeout: 120000, polling: 100});
}

const setPlayhead = (page, seconds) => page.$eval('#playhead', (input, value) => {
  input.value = value;
  input.dispatchEvent(new Event('input'));
}, String(seconds));

async function box(page, selector) {
  return (await page.$(selector)).boundingBox();
}

async function drag(page, selector, [fromX, fromY], [toX, toY]) {
  const at = await box(page, selector);
  await page.mouse.move(at.x + fromX, at.y + fromY);
  await page.mouse.down();
  await page.mouse.move(at.x + toX, at.y + toY, {steps: 6});
  await page.mouse.up();
}

// The preview module and the plan have taken the show as it is now.
async function settled(page) {
  await page.waitForFunction(() => !showSync.busy && window.korvanPlan &&
                             window.korvanPlan.show === new TextDecoder().decode(showFileBytes()),
                             {timeout: 120000, polling: 100});
}

const sceneKeys = page => page.evaluate(() => window.korvanShow.scenes[1].camera.keys);

// The #preview canvas at t seconds, as a PNG file.
async function previewAt(page, seconds, path) {
  await setPlayhead(page, seconds);
  const data = await page.evaluate(async ms => {
    await preview.settled();
    const canvas = document.getElementById('preview');
    if (canvas.dataset.ms !== String(ms))
      throw new Error(`the preview shows ${canvas.dataset.ms} ms, not ${ms}`);
    return canvas.toDataURL('image/png');
  }, Math.round(seconds * 1000));
  writeFileSync(path, Buffer.from(data.split(',')[1], 'base64'));
}

describe('the flight editor', () => {
  test('five keys by clicks and drags, saved, play in korvan-capture as in the preview, with plan\'s warnings', () =>
    withPage(url, async (page, lines) => {
      await editorReady(page);
      // The flight over the city becomes keyed at its first click.
      const clicks = [[20, 200, 300], [24, 260, 260], [28, 330, 290], [32, 360, 350], [36, 300, 420]];
      const top = await box(page, '#flight-top');
      for (const [seconds, x, y] of clicks) {
        await setPlayhead(page, seconds);
        await page.mouse.click(top.x + x, top.y + y);
        await page.waitForFunction(count => window.korvanShow.scenes[1].camera.keys?.length === count,
                                   {timeout: 10000}, clicks.indexOf(clicks.find(c => c[0] === seconds)) + 1);
      }
      const clicked = await sceneKeys(page);
      assert.deepEqual(clicked.map(key => key.at), [20, 24, 28, 32, 36]);
      // From above, x grows to the right and z downwards; the keys after the first look where
      // the first looks and keep its height.
      for (let i = 1; i < clicked.length; ++i) {
        assert.equal(Math.sign(clicked[i].eye[0] - clicked[i - 1].eye[0]),
                     Math.sign(clicks[i][1] - clicks[i - 1][1]), `key ${i}'s x`);
        assert.deepEqual(clicked[i].look, clicked[0].look);
        assert.equal(clicked[i].eye[1], clicked[0].eye[1]);
      }

      // Drags: key 3's eye from above, key 4's eye down from the side (under the ground), key
      // 5's look-at from above, key 2's moment on the time line.
      await drag(page, '#flight-top', [330, 290], [345, 310]);
      const side = await page.evaluate(() => {
        const key = window.korvanShow.scenes[1].camera.keys[3];
        return [toPixel(sideView.frame, key.eye), toPixel(sideView.frame, [0, 0, 0])];
      });
      const [[sideX, sideY]] = side;
      await drag(page, '#flight-side', [sideX, sideY], [sideX, sideY + 60]);
      // Every key looks at one point: the chosen one's handle is dragged, chosen on the time line.
      const line = await box(page, '#flight-timeline');
      await page.mouse.click(line.x + 36 / 58 * line.width, line.y + 30);
      const lookFive = await page.evaluate(() => toPixel(topView.frame, window.korvanShow.scenes[1].camera.keys[4].look));
      await drag(page, '#flight-top', lookFive, [lookFive[0] + 40, lookFive[1] - 30]);
      const markX = 24 / 58 * line.width;
      await drag(page, '#flight-timeline', [markX, 30], [markX + 1.5 / 58 * line.width, 30]);
      const dragged = await sceneKeys(page);
      assert.notDeepEqual(dragged[2].eye, clicked[2].eye, 'key 3 was not dragged');
      assert.equal(dragged[2].eye[1], clicked[2].eye[1], 'a drag from above keeps the height');
      assert.ok(dragged[3].eye[1] > clicked[3].eye[1] + 1, 'key 4 was not dragged down');
      assert.deepEqual([dragged[3].eye[0], dragged[3].eye[2]], [clicked[3].eye[0], clicked[3].eye[2]]);
      assert.notDeepEqual(dragged[4].look, clicked[4].look, 'key 5\'s look-at was not dragged');
      assert.deepEqual(dragged[0].look, clicked[0].look);
      assert.ok(Math.abs(dragged[1].at - 25.5) < 0.1, `key 2 moved to ${dragged[1].at}`);

      // Undo takes the last drag back, redo makes it again.
      await page.click('#undo');
      assert.equal((await sceneKeys(page))[1].at, 24);
      await page.click('#redo');
      assert.deepEqual(await sceneKeys(page), dragged);

      await settled(page);
      await page.click('#save-show');
      const saved = join(scratch, 'show.json');
      writeFileSync(saved, await page.evaluate(() => window.korvanShowSaved));
      assert.deepEqual(JSON.parse(readFileSync(saved, 'utf8')), await page.evaluate(() => window.korvanShow));

      // The desktop's stills from that folder are the preview's.
      const folder = join(scratch, 'show');
      mkdirSync(folder);
      for (const name of ['tokyo.bin', 'tower.bin', 'logo.png', 'music.mp3'])
        copyFileSync(join(web, name), join(folder, name));
      copyFileSync(saved, join(folder, 'show.json'));
      for (const seconds of [19, 20, 22.5, 25.5, 27, 28, 30.7, 33.25, 36, 37.9]) {
        const ours = join(scratch, `preview-${seconds}.png`), theirs = join(scratch, `capture-${seconds}.png`);
        await previewAt(page, seconds, ours);
        execFileSync(capture, ['--at', String(seconds), '--out', theirs],
                     {cwd: folder, stdio: 'pipe', env: {...process.env, KORVAN_NO_FMA: '1'}});
        assert.equal(differingPixels(ours, theirs), 0, `the preview at ${seconds} s`);
      }

      // The page's warnings are the plan's, for the same file; key 4 under the ground made some.
      const plan = execFileSync(korvanCloud, ['plan', folder, join(scratch, 'plan.png')], {encoding: 'utf8'});
      const warnings = plan.split('\n').filter(text => text.startsWith('warning:'));
      assert.ok(warnings.some(text => /under the ground/.test(text)), plan);
      const shown = await page.$eval('#flight-warnings', box => box.textContent.split('\n'));
      assert.deepEqual(shown, warnings);
      assert.ok(!lines.some(text => text.startsWith('page error')), lines.join('\n'));
    }));

  test('new scenes, fades and times typed; a show the module cannot play is said, the built-in show then drawn', () =>
    withPage(url, async page => {
      await editorReady(page);
      await setPlayhead(page, 50);
      await page.click('#new-scene');
      const typeInto = async (selector, text) => {
        await page.$eval(selector, (input, value) => {
          input.value = value;
          input.dispatchEvent(new Event('change'));
        }, text);
      };
      await typeInto('#scenes tr:nth-child(5) td:nth-child(7) input', '50 0, 60 0.5');
      await typeInto('#scenes tr:nth-child(5) td:nth-child(8) input', 'half');
      let show = await page.evaluate(() => window.korvanShow);
      assert.deepEqual(show.scenes[3], {from: 50, to: 60, cloud: 'city', camera: 'city-flight',
                                        opacity: [[50, 0], [60, 0.5]]});
      assert.equal(show.length, 60);
      assert.match(await page.$eval('#flight-status', line => line.textContent), /The background is a number/);
      await settled(page);
      assert.equal(await page.$eval('#flight-problem', line => line.textContent), '');
      assert.equal(await page.evaluate(() => flight.lengthMs), 60000);

      // A scene that ends before it begins: the module's reader says so and plays the built-in
      // show, whose 58 s the page then takes.
      await typeInto('#scenes tr:nth-child(5) td:nth-child(2) input', '70');
      await settled(page);
      assert.match(await page.$eval('#flight-problem', line => line.textContent), /^show\.json: .+/);
      assert.equal(await page.evaluate(() => flight.lengthMs), 58000);
      await page.click('#undo');
      await settled(page);
      assert.equal(await page.$eval('#flight-problem', line => line.textContent), '');
    }));

  test('a show file opened replaces the show; one that is not JSON is refused, the show kept', () =>
    withPage(url, async page => {
      await editorReady(page);
      const given = join(scratch, 'given.json'), broken = join(scratch, 'broken.json');
      const show = {'korvan-show': 1, length: 12, scenes: [{from: 0, to: 12, cloud: 'city', camera: {keys: [
        {at: 1, eye: [0, -2, 8], look: [0, 0, 0]}, {at: 11, eye: [6, -2, 0], look: [0, 0, 0]}]}}]};
      writeFileSync(given, JSON.stringify(show));
      writeFileSync(broken, '{"korvan-show": 1, "scenes": [');
      await (await page.$('#open-show')).uploadFile(given);
      await page.waitForFunction(() => window.korvanShow.length === 12, {timeout: 10000});
      assert.deepEqual(await page.evaluate(() => window.korvanShow), show);
      await (await page.$('#open-show')).uploadFile(broken);
      await page.waitForFunction(() => /not JSON/.test(document.getElementById('flight-status').textContent),
                                 {timeout: 10000});
      assert.deepEqual(await page.evaluate(() => window.korvanShow), show);
      await page.click('#undo');
      assert.equal(await page.evaluate(() => window.korvanShow.length), 58);
    }));
});
