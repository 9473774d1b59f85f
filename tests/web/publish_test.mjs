// tests/web/publish_test.mjs: sites written by korvan-publish, each served with no headers by
// python3 -m http.server, in the engine KORVAN_ENGINE names: the service worker brings threads on
// (keeping ?at= through its reload; WebKitGTK keeps to one thread and says why), the poster shows
// before Play, the files arrive (the default clouds made in the page, korvan-assets' bytes), the
// stills equal the native unfused picture of the show folder, a cloud that cannot be had is said
// and the show plays on, the page's site zip holds the same site, and korvan-publish keeps a site
// already there and leaves nothing half-written.
// Usage (see publish_test.sh): node publish_test.mjs KORVAN_CAPTURE KORVAN_PUBLISH WORK, WORK
// holding own/, defaults/, own-site/, empty-site/ and the sites of publish_test.sh's broken clouds.
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {cpSync, readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {gunzipSync} from 'node:zlib';
import {after, before, describe} from 'node:test';

import {engine, pagesAtOnce, serviceWorkerIsolates, titleIs, webKitGtkOneThread, withPage,
        withoutServiceWorker} from './browser.mjs';
import {test} from './known_failures.mjs';
import {differingPixels} from './pictures.mjs';
import {freePort} from './webdriver.mjs';

const [capture, publish, work] = process.argv.slice(2);
// Each site with the folder its stills come from and the clouds its page makes.
const sites = [['own city', 'own-site', 'own', []],
               ['default content', 'empty-site', 'defaults', ['tokyo.bin', 'tower.bin']]];
// Sites whose clouds cannot be had, with what the page says.
const brokenSites = [
  ['no-city-site', /tokyo\.bin could not be fetched: the show plays without it\./],
  ['cut-city-site', /tokyo\.bin could not be fetched: the show plays without it\./],
  // The city's note, coming last, is said after the others, which stay.
  ['bad-list-site', /default_clouds\.txt names music\.mp3, which this page cannot make: the clouds are fetched instead\. tower\.bin could not be fetched: the show plays without it\. tokyo\.bin could not be fetched: the show plays without it\. Ready /],
];
const moments = ['4.5', '25'];
const servers = [];
const urls = {};

async function serve(folder) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder,
                                   String(port)], {stdio: 'ignore'});
  servers.push(server);
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(`http://localhost:${port}/`);
      return `http://localhost:${port}/`;
    } catch {
      await new Promise(done => setTimeout(done, 100));
    }
  }
  throw new Error(`nothing serves ${folder}`);
}


const native = (folder, at) => join(work, `native-${folder}-${at}.png`);

const sha256 = bytes => createHash('sha256').update(bytes).digest('hex');

before(async () => {
  for (const [site] of brokenSites)
    urls[site] = await serve(join(work, site));
  for (const [, site, folder] of sites) {
    urls[site] = await serve(join(work, site));
    for (const at of moments)
      execFileSync(capture, ['--at', at, '--out', native(folder, at)],
                   {cwd: join(work, folder), stdio: 'ignore', env: {...process.env, KORVAN_NO_FMA: '1'}});
  }
});
after(() => {
  for (const server of servers)
    server.kill();
});

const noPageErrors = lines => assert.ok(!lines.some(line => line.startsWith('page error')), lines.join('\n'));

// The share of the poster's pixels that are not near black, as the page shows it.
const posterLit = page => page.evaluate(async () => {
  const poster = document.getElementById('poster');
  await poster.decode();
  const canvas = new OffscreenCanvas(poster.naturalWidth, poster.naturalHeight);
  const context = canvas.getContext('2d');
  context.drawImage(poster, 0, 0);
  const {data} = context.getImageData(0, 0, canvas.width, canvas.height);
  let lit = 0;
  for (let i = 0; i < data.length; i += 4)
    lit += Math.max(data[i], data[i + 1], data[i + 2]) > 24 ? 1 : 0;
  return {lit: lit / (data.length / 4), shown: !poster.hidden, width: poster.naturalWidth};
});

describe('published sites on a host that sends no headers', {concurrency: pagesAtOnce}, () => {
  for (const [name, site, folder, made] of sites) {
    test(`${name}: threads, the poster until Play, the files, then the stills`, () =>
      withPage(`${urls[site]}index.html`, async (page, lines) => {
        await titleIs(page, 'korvan: ready', 60000);
        assert.equal(await page.evaluate(() => crossOriginIsolated), serviceWorkerIsolates, 'threads');
        if (!serviceWorkerIsolates)
          assert.match(await page.$eval('#status', element => element.textContent), webKitGtkOneThread);
        const poster = await posterLit(page);
        assert.ok(poster.shown && poster.width === 1280 && poster.lit > 0.03, JSON.stringify(poster));
        await page.waitForFunction(() => window.korvanLoaded.length === 4, {timeout: 60000, polling: 50});
        assert.deepEqual((await page.evaluate(() => window.korvanLoaded)).sort(),
                         ['logo.png', 'music.mp3', 'tokyo.bin', 'tower.bin']);
        const cityBytes = readFileSync(join(work, folder, 'tokyo.bin')).length;
        assert.ok(lines.includes(`loaded ${cityBytes} bytes`), 'the city, whole');
        assert.deepEqual((await page.evaluate(() => window.korvanMade)).sort(), made);
        // Made or fetched, the clouds the show took are the show folder's, byte for byte.
        const taken = await page.evaluate(async () => {
          const hex = async bytes => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
            .map(byte => byte.toString(16).padStart(2, '0')).join('');
          return [await hex(korvan.FS.readFile('tower.bin')), await hex(korvan.FS.readFile('tokyo.bin'))];
        });
        assert.deepEqual(taken, ['tower.bin', 'tokyo.bin'].map(cloud => sha256(readFileSync(join(work, folder, cloud)))));
        await page.click('#play');
        await page.waitForFunction(() => window.korvanFrames > 5, {timeout: 30000, polling: 50});
        assert.equal(await page.$eval('#poster', element => element.hidden), true, 'poster gone');
        for (const at of moments) {
          await page.goto(`${urls[site]}index.html?at=${at}`);
          await titleIs(page, 'korvan: still ready', 60000);
          const shot = join(work, `page-${site}-${at}.png`);
          await page.screenshot({path: shot});
          assert.equal(differingPixels(shot, native(folder, at)), 0, `at ${at} s`);
        }
        noPageErrors(lines);
      }));
  }

  for (const [site, said] of brokenSites)
    test(`${site}: the page says which cloud it lacks and plays with what it has`, () =>
      withPage(`${urls[site]}index.html`, async (page, lines) => {
        await titleIs(page, 'korvan: ready', 60000);
        await page.waitForFunction(wanted => new RegExp(wanted).test(document.getElementById('status').textContent),
                                   {timeout: 60000, polling: 50}, said.source);
        await page.click('#play');
        await page.waitForFunction(() => window.korvanFrames > 5, {timeout: 30000, polling: 50});
        assert.deepEqual(await page.evaluate(() => window.korvanMade), []);
        noPageErrors(lines);
      }));

  test('a first visit straight to ?at= keeps it through the service worker\'s reload', () =>
    withPage(`${urls['own-site']}index.html?at=25`, async (page, lines) => {
      await titleIs(page, 'korvan: still ready', 60000);
      assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, location.search]),
                       [serviceWorkerIsolates, '?at=25']);
      const shot = join(work, 'page-first-visit-25.png');
      await page.screenshot({path: shot});
      assert.equal(differingPixels(shot, native('own', '25')), 0);
      noPageErrors(lines);
    }));

  for (const [name, site, , made] of sites)
    test(`${name}: with the service worker bypassed the page plays on one thread and says so`, () =>
      withPage(`${urls[site]}index.html`, async (page, lines) => {
        await titleIs(page, 'korvan: ready', 60000);
        assert.equal(await page.evaluate(() => crossOriginIsolated), false);
        assert.match(await page.$eval('#status', element => element.textContent), /Ready \(one thread: /);
        await page.waitForFunction(() => window.korvanLoaded.length === 4, {timeout: 60000, polling: 50});
        assert.deepEqual((await page.evaluate(() => window.korvanMade)).sort(), made);
        noPageErrors(lines);
      }, withoutServiceWorker));

  for (const [name, site] of sites)
    test(`${name}: the page's site zip holds the site korvan-publish wrote`, () =>
      withPage(`${urls[site]}index.html`, async (page, lines) => {
        await titleIs(page, 'korvan: ready', 60000);
        await page.waitForFunction(() => window.korvanLoaded.length === 4, {timeout: 60000, polling: 50});
        // As the making page brings it in: the clouds this page made are left for the site's page
        // to make.
        await page.addScriptTag({url: 'site_zip.js'});
        const zipped = await page.evaluate(async () => {
          const show = new Map();
          for (const name of ['tokyo.bin', 'tower.bin', 'logo.png', 'music.mp3'])
            if (!window.korvanMade.includes(name))
              show.set(name, await fetchShowFile(name));
          const poster = new Uint8Array(await (await fetch('poster.jpg')).arrayBuffer());
          const blob = zipStored(await siteFiles(show, poster));
          const bytes = new Uint8Array(await blob.arrayBuffer());
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return btoa(text);
        });
        const zip = join(work, `${site}.zip`);
        const unpacked = join(work, `unzipped-${site}`);
        writeFileSync(zip, Buffer.from(zipped, 'base64'));
        const tested = spawnSync('unzip', ['-t', '-q', zip], {encoding: 'utf8'});
        assert.equal(tested.status, 0, `unzip -t: ${tested.stdout}${tested.stderr}`);
        execFileSync('unzip', ['-q', '-o', zip, '-d', unpacked]);
        const published = join(work, site);
        assert.deepEqual(readdirSync(unpacked).sort(), readdirSync(published).sort());
        // CompressionStream's gzip need not be zlib's bytes: the clouds are compared unpacked.
        for (const file of readdirSync(published)) {
          const [ours, theirs] = [readFileSync(join(unpacked, file)), readFileSync(join(published, file))];
          if (file.endsWith('.gz'))
            assert.ok(gunzipSync(ours).equals(gunzipSync(theirs)), file);
          else
            assert.ok(ours.equals(theirs), file);
        }
        noPageErrors(lines);
      }));
});

// korvan-publish itself once, in Chromium's run; it rewrites a site the other runs serve.
describe('korvan-publish', {skip: engine !== 'chromium' && 'korvan-publish is tested in Chromium\'s run'}, () => {
  test('names the clouds the page makes, and serves none of them', () => {
    const cases = [['own-site', '', true], ['empty-site', 'tokyo.bin\ntower.bin\n', false]];
    for (const [site, made, served] of cases) {
      assert.equal(readFileSync(join(work, site, 'default_clouds.txt'), 'utf8'), made, site);
      const files = readdirSync(join(work, site));
      for (const cloud of ['tokyo.bin', 'tower.bin'])
        assert.equal(files.includes(`${cloud}.gz`), served, `${site}: ${cloud}.gz`);
      assert.ok(!files.some(file => file.endsWith('.bin')), site);
    }
  });

  test('keeps a site already there and replaces it with --force; bad folders fail whole', () => {
    const run = (...args) => spawnSync(publish, args, {encoding: 'utf8'});
    // A copy, so the site the pages' tests serve stays as written.
    const site = join(work, 'kept-site');
    cpSync(join(work, 'own-site'), site, {recursive: true});
    const before = readFileSync(join(site, 'index.html'));
    writeFileSync(join(site, 'index.html'), 'changed by hand');
    const kept = run(join(work, 'own'), site);
    assert.equal(kept.status, 1);
    assert.match(kept.stderr, /already holds index\.html \(--force replaces/);
    assert.equal(readFileSync(join(site, 'index.html'), 'utf8'), 'changed by hand');
    writeFileSync(join(site, 'mine.txt'), 'not the site\'s');
    assert.equal(run('--force', join(work, 'own'), site).status, 0);
    assert.ok(readFileSync(join(site, 'index.html')).equals(before));
    assert.equal(readFileSync(join(site, 'mine.txt'), 'utf8'), 'not the site\'s');
    const cases = [
      [[join(work, 'no such folder'), join(work, 'out-1')], 1, /is not a folder/],
      [[join(work, 'own'), join(site, 'index.html')], 1, /is not a folder/],
      [[join(work, 'own')], 2, /give the show's folder DIR and the site's folder OUT/],
      [['--fast', join(work, 'own'), join(work, 'out-2')], 2, /unexpected argument '--fast'/],
    ];
    for (const [args, status, message] of cases) {
      const result = run(...args);
      assert.equal(result.status, status, args.join(' '));
      assert.match(result.stderr, message);
    }
    const leftovers = readdirSync(work).filter(file => file.includes('.partial-'));
    assert.deepEqual(leftovers, []);
  });
});
