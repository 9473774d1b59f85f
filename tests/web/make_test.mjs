// tests/web/make_test.mjs: the making page in the engine KORVAN_ENGINE names: clouds made in the
// page equal native korvan-cloud convert's with the page's options, byte for byte, with threads and
// on one thread; hostile files refused in the native tool's words, the page alive after them; the
// progress bar moving on a large file; Play showing the made city; Save as site giving the site
// korvan-publish writes for the made city and the show file edited on the page.
// Usage (see run.sh): node make_test.mjs KORVAN_CLOUD SCANS_FOLDER WEB_FOLDER KORVAN_PUBLISH, with
// SCANS_FOLDER holding tests/data's scans and make_web_scans' and make_city_tiles' output, and
// KORVAN_THREADED_URL and KORVAN_PLAIN_URL serving WEB_FOLDER.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {execFileSync, spawnSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync,
  writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {gunzipSync} from 'node:zlib';
import {after, describe} from 'node:test';

import {pagesAtOnce, serviceWorkerIsolates, titleIs, webKitGtkOneThread, withPage,
        withoutServiceWorker} from './browser.mjs';
import {test} from './known_failures.mjs';
import {differingPixels} from './pictures.mjs';
import {recordOff, recordedBytes, startRecording} from './recording.mjs';
import {compareFrames, decodedFrames} from './video_frames.mjs';

const [korvanCloud, scans, web, korvanPublish, korvanCapture] = process.argv.slice(2);
const threadedUrl = process.env.KORVAN_THREADED_URL;
const plainUrl = process.env.KORVAN_PLAIN_URL;
const scratch = mkdtempSync(join(tmpdir(), 'korvan-make-'));
after(() => rmSync(scratch, {recursive: true, force: true}));
const scan = name => join(scans, name);

const sha256 = bytes => createHash('sha256').update(bytes).digest('hex');

// Runs korvan-cloud in the scans' folder, so that it names them as the page does.
function nativeConvert(options, names) {
  const out = join(scratch, 'native.bin');
  rmSync(out, {force: true});
  const run = spawnSync(korvanCloud, [...options, ...names, out], {cwd: scans, encoding: 'latin1'});
  const lines = run.stderr.split('\n').filter(line => line && !/nothing was written to/.test(line));
  return {code: run.status, lines, digest: run.status === 0 ? sha256(readFileSync(out)) : null};
}

async function readyPage(page) {
  await page.waitForFunction(() => /^Ready/.test(document.getElementById('status').textContent),
                             {timeout: 30000});
}

// Gives the page the files as the cloud of role; what it made or why it refused.
async function makeInPage(page, paths, role = 'city') {
  await page.evaluate(() => { document.title = 'korvan: given'; });
  await page.select('#role', role);
  await (await page.$('#scan')).uploadFile(...paths);
  await page.waitForFunction(() => /^korvan: (made|refused)$/.test(document.title),
                             {timeout: 240000, polling: 100});
  return page.evaluate(async () => {
    const made = window.korvanMade;
    const hex = buffer => [...new Uint8Array(buffer)].map(b => b.toString(16).padStart(2, '0')).join('');
    return {
      title: document.title,
      status: document.getElementById('status').textContent,
      command: made ? made.command : null,
      report: made ? made.report : null,
      digest: made && made.cloud ? hex(await crypto.subtle.digest('SHA-256', made.cloud)) : null,
    };
  });
}

// Scans of every kind korvan-cloud reads, alone and as several tiles.
const madeCases = [
  {name: 'LAZ 1.2', files: ['laszip-generated.laz']},
  {name: 'LAZ 1.1 in three chunks', files: ['split-1.laz']},
  {name: 'LAZ 1.4, a real city tile', files: ['test_semis_2023_0292_6833_LA93_IGN69.laz']},
  {name: 'COPC', files: ['1.2-with-color.copc.laz']},
  {name: 'LAS', files: ['west.las']},
  {name: 'two LAS tiles as one city', files: ['west.las', 'east.las']},
  {name: 'E57 of two scans', files: ['A_B.e57'], role: 'tower'},
  {name: 'PLY', files: ['hill.ply'], role: 'tower'},
  {name: 'PCD', files: ['hill.pcd']},
];

const servers = [['threads', threadedUrl, undefined], ['one thread', plainUrl, withoutServiceWorker]];

describe('the making page', {concurrency: pagesAtOnce}, () => {
  for (const [threads, url, setUp] of servers) {
    test(`made clouds equal native convert's, byte for byte, with ${threads}`, () =>
      withPage(`${url}make.html`, async page => {
        await readyPage(page);
        for (const c of madeCases) {
          const made = await makeInPage(page, c.files.map(scan), c.role);
          assert.equal(made.title, 'korvan: made', `${c.name}: ${made.status}`);
          assert.ok(made.status.includes(`(${threads})`), made.status);
          assert.match(made.command, new RegExp(`^convert .*--place ${c.role || 'city'} --even`));
          const native = nativeConvert(made.command.split(' '), c.files);
          assert.equal(native.code, 0, `${c.name}: ${native.lines.join('\n')}`);
          assert.equal(made.digest, native.digest, `${c.name}: the made cloud differs`);
          assert.match(made.report, /^wrote tokyo\.bin|^wrote tower\.bin/);
        }
      }, setUp));
  }

  test('on a host with no isolation headers the service worker brings threads (WebKitGTK: one thread, and why)', () =>
    withPage(`${plainUrl}make.html`, async page => {
      await readyPage(page);
      assert.equal(await page.evaluate(() => crossOriginIsolated), serviceWorkerIsolates);
      if (!serviceWorkerIsolates)
        assert.match(await page.$eval('#status', element => element.textContent), webKitGtkOneThread);
      const made = await makeInPage(page, [scan('laszip-generated.laz')]);
      assert.equal(made.title, 'korvan: made', made.status);
      assert.ok(made.status.includes(serviceWorkerIsolates ? '(threads)' : '(one thread)'), made.status);
    }));

  test('hostile files are refused in the native words; the page keeps its cloud and goes on', () =>
    withPage(`${plainUrl}make.html`, async page => {
      await readyPage(page);
      const good = await makeInPage(page, [scan('laszip-generated.laz')]);
      assert.equal(good.title, 'korvan: made');
      const laz = readFileSync(scan('split-1.laz'));
      const hostile = [
        ['an E57 whose XML nests 100,000 levels deep', 'deep.e57', null],
        ['a LAS that counts more points than it holds', 'lying.las', null],
        ['a LAZ cut in half', 'half.laz', laz.subarray(0, laz.length >> 1)],
        ['a picture named .laz', 'picture.laz', readFileSync(join(web, 'logo.png'))],
        ['an empty file', 'empty.laz', Buffer.alloc(0)],
      ];
      for (const [what, name, bytes] of hostile) {
        if (bytes)
          writeFileSync(join(scratch, name), bytes);
        else
          copyFileSync(scan(name), join(scratch, name));
        const refused = await makeInPage(page, [join(scratch, name)]);
        const native = spawnSync(korvanCloud, ['convert', '--z-up', '--place', 'city', '--even',
          '--max-points', '1500000', name, join(scratch, 'out.bin')], {cwd: scratch, encoding: 'latin1'});
        const words = native.stderr.split('\n').filter(line => line && !/nothing was written/.test(line));
        assert.equal(native.status, 1, `${what}: native ${native.stderr}`);
        assert.equal(refused.title, 'korvan: refused', `${what}: ${refused.status}`);
        assert.equal(refused.status, words.join('\n'), what);
        assert.equal(refused.digest, good.digest, `${what}: the made cloud was lost`);
      }
      const again = await makeInPage(page, [scan('split-1.laz')]);
      assert.equal(again.title, 'korvan: made', again.status);
    }, withoutServiceWorker));

  // A scan removed from the disk before the page has read a byte of it, or once the making is
  // well under way: the page says it could not be read, never hangs, never calls it empty.
  const goneWhen = [
    ['before the page reads it', async () => {}],
    ['while it is made', page => page.waitForFunction(
      () => document.title === 'korvan: making' && document.getElementById('progress').value > 0,
      {timeout: 60000, polling: 20})],
  ];
  for (const [threads, url, setUp] of servers)
    for (const [when, waitFor] of goneWhen)
      test(`a scan gone from the disk ${when} is refused, with ${threads}`, () =>
        withPage(`${url}make.html`, async page => {
          await readyPage(page);
          const good = await makeInPage(page, [scan('laszip-generated.laz')]);
          assert.equal(good.title, 'korvan: made');
          const vanishing = join(scratch, `vanishing-${`${threads} ${when}`.replaceAll(' ', '-')}.las`);
          copyFileSync(scan('large.las'), vanishing);
          await page.evaluate(() => { document.title = 'korvan: given'; });
          await (await page.$('#scan')).uploadFile(vanishing);
          await waitFor(page);
          unlinkSync(vanishing);
          await page.waitForFunction(() => /^korvan: (made|refused)$/.test(document.title),
                                     {timeout: 240000, polling: 100});
          assert.equal(await page.evaluate(() => document.title), 'korvan: refused');
          assert.match(await page.$eval('#status', e => e.textContent),
                       /^korvan-cloud: vanishing-[a-z-]+\.las: the file could not be read to its end$/);
          const kept = await page.evaluate(async () => [...new Uint8Array(
            await crypto.subtle.digest('SHA-256', window.korvanMade.cloud))]
            .map(b => b.toString(16).padStart(2, '0')).join(''));
          assert.equal(kept, good.digest, 'the made cloud was lost');
        }, setUp));

  test('the progress bar moves on a large file, and Play shows the made city', () =>
    withPage(`${threadedUrl}make.html`, async page => {
      await readyPage(page);
      await page.evaluate(() => {
        window.progressSeen = new Set();
        const bar = document.getElementById('progress');
        new MutationObserver(() => window.progressSeen.add(bar.value))
          .observe(bar, {attributes: true, attributeFilter: ['value']});
      });
      const made = await makeInPage(page, [scan('large.las')]);
      assert.equal(made.title, 'korvan: made', made.status);
      const seen = await page.evaluate(() => [...window.progressSeen]);
      assert.ok(seen.filter(v => v > 0 && v < 100).length >= 5, `progress seen: ${seen}`);
      assert.match(await page.$eval('#command', e => e.textContent),
                   /^korvan-cloud convert --z-up --place city --even --max-points 1500000 large\.las data\/tokyo\.bin/);
      assert.ok(await page.$eval('#plan', e => e.complete && e.naturalWidth > 0), 'no plan picture');

      await page.click('#play');
      const show = (await page.frames()).find(frame => frame.url().endsWith('index.html'));
      await show.waitForFunction(
        () => /Taken: tokyo\.bin\.$/.test(document.getElementById('status').textContent) &&
              window.korvanFrames > 30, {timeout: 60000, polling: 100});
    }));

  test('Record video under the show records the made city', () =>
    withPage(`${threadedUrl}make.html`, async page => {
      await readyPage(page);
      const made = await makeInPage(page, [scan('laszip-generated.laz')]);
      assert.equal(made.title, 'korvan: made', made.status);
      const show = (await page.frames()).find(frame => frame.url().endsWith('index.html'));
      await show.waitForFunction(
        () => /Taken: tokyo\.bin\.$/.test(document.getElementById('status').textContent),
        {timeout: 60000, polling: 100});
      assert.equal(await recordOff(show), null);
      await startRecording(show, {fps: 30, from: 20, to: 21});
      await show.waitForFunction(() => document.title === 'korvan: recorded', {timeout: 120000});
      const folder = join(scratch, 'recorded');
      mkdirSync(folder);
      const video = join(folder, 'video');
      writeFileSync(video, await recordedBytes(show));
      const cloud = await page.evaluate(() => {
        const bytes = new Uint8Array(window.korvanMade.cloud);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
          text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      });
      writeFileSync(join(folder, 'tokyo.bin'), Buffer.from(cloud, 'base64'));
      for (const name of ['tower.bin', 'logo.png', 'music.mp3'])
        copyFileSync(join(web, name), join(folder, name));
      execFileSync(korvanCapture, ['--fps', '30', '--from', '20', '--to', '21', '--out', 'pictures'],
                   {cwd: folder, stdio: 'ignore', env: {...process.env, KORVAN_NO_FMA: '1'}});
      const compared = compareFrames(decodedFrames(video), decodedFrames(join(folder, 'pictures/')));
      assert.equal(compared.count, 30);
      assert.deepEqual(compared.misplaced, []);
      assert.ok(compared.psnr > 30, `PSNR ${compared.psnr} dB against the made city's pictures`);
    }));

  for (const [threads, url, setUp] of servers) {
    test(`Save as site gives the site korvan-publish writes for the made city, with ${threads}`, () =>
      withPage(`${url}make.html`, async (page, lines) => {
        await readyPage(page);
        const made = await makeInPage(page, [scan('laszip-generated.laz')]);
        assert.equal(made.title, 'korvan: made', made.status);
        // A key clicked in the flight editor: the site holds the show file with it.
        await page.$eval('#flight-top', view => view.scrollIntoView({block: 'center'}));
        await page.$eval('#playhead', input => {
          input.value = '25';
          input.dispatchEvent(new Event('input'));
        });
        const top = await (await page.$('#flight-top')).boundingBox();
        await page.mouse.click(top.x + 280, top.y + 280);
        await page.waitForFunction(() => window.korvanShow.scenes[1].camera.keys?.length === 1,
                                   {timeout: 30000});
        await page.click('#site');
        await titleIs(page, 'korvan: site saved', 120000);
        const [zipped, cloud, edited] = await page.evaluate(() => {
          const base64 = bytes => {
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000)
              text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            return btoa(text);
          };
          return [base64(window.korvanSiteZip), base64(new Uint8Array(window.korvanMade.cloud)),
                  window.korvanShow];
        });
        const folder = join(scratch, `site-${threads.replace(' ', '-')}`);
        const [zip, unpacked, show, published] = ['site.zip', 'unzipped', 'show', 'published']
          .map(name => join(folder, name));
        mkdirSync(show, {recursive: true});
        writeFileSync(zip, Buffer.from(zipped, 'base64'));
        writeFileSync(join(show, 'tokyo.bin'), Buffer.from(cloud, 'base64'));
        const tested = spawnSync('unzip', ['-t', '-q', zip], {encoding: 'utf8'});
        assert.equal(tested.status, 0, `unzip -t: ${tested.stdout}${tested.stderr}`);
        execFileSync('unzip', ['-q', zip, '-d', unpacked]);
        assert.deepEqual(JSON.parse(readFileSync(join(unpacked, 'show.json'), 'utf8')), edited);
        copyFileSync(join(unpacked, 'show.json'), join(show, 'show.json'));
        execFileSync(korvanPublish, [show, published], {stdio: 'pipe'});

        assert.deepEqual(readdirSync(unpacked).sort(), readdirSync(published).sort());
        assert.ok(gunzipSync(readFileSync(join(unpacked, 'tokyo.bin.gz')))
          .equals(Buffer.from(cloud, 'base64')), 'tokyo.bin.gz is not the made city');
        for (const file of readdirSync(published)) {
          const [ours, theirs] = [join(unpacked, file), join(published, file)];
          if (file.endsWith('.gz'))
            assert.ok(gunzipSync(readFileSync(ours)).equals(gunzipSync(readFileSync(theirs))), file);
          else if (file === 'poster.jpg')
            // Two JPEG encoders' pictures of the same still.
            assert.ok(differingPixels(ours, theirs, 12) < 1280 * 720 / 100, 'the poster differs');
          else
            assert.ok(readFileSync(ours).equals(readFileSync(theirs)), file);
        }
        assert.ok(!lines.some(line => line.startsWith('page error')), lines.join('\n'));
      }, setUp));
  }
});
