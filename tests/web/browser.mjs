// tests/web/browser.mjs: the browser engine the page's tests and benchmarks run in
// (KORVAN_ENGINE: chromium, the default, and firefox through puppeteer; webkit and webkit-nosab,
// WebKitGTK with and without SharedArrayBuffer, through webkit_page.mjs), and a page opened in it
// with its console lines kept.
import {availableParallelism} from 'node:os';

import puppeteer from 'puppeteer-core';

import {launchWebKit} from './webkit_page.mjs';

export const engines = ['chromium', 'firefox', 'webkit', 'webkit-nosab'];
export const engine = process.env.KORVAN_ENGINE || 'chromium';
if (!engines.includes(engine))
  throw new Error(`KORVAN_ENGINE is ${engine}: one of ${engines.join(', ')}`);

// How many of a test file's pages may be open at once. WebKitGTK draws its pages on the
// processor here (no GPU), each at several times Chromium's cost: on two cores, ten pages at once
// left the show 4 frames a second. The others open all of a file's pages at once.
export const pagesAtOnce = engine.startsWith('webkit') ? Math.max(2, availableParallelism()) : true;

// Whether the site's service worker isolates a page of a host that sends no isolation headers:
// WebKitGTK's window would stay blank after that reload, so there the page keeps to one thread
// and says why (its status matches webKitGtkOneThread).
export const serviceWorkerIsolates = !engine.startsWith('webkit');
export const webKitGtkOneThread = /one thread: this browser \(WebKitGTK\) would show a blank window/;

// A making on a busy machine may take minutes: waits on the page are bounded by their own
// timeouts.
const protocolTimeout = 900000;

// serviceWorkers false: the browser runs none, so a page of a host without the isolation
// headers plays on one thread.
export function launchBrowser({serviceWorkers = true} = {}) {
  if (engine === 'firefox') {
    // Sound starts without a gesture, as ?autoplay asks.
    return puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', headless: true, protocolTimeout,
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      extraPrefsFirefox: {
        'media.autoplay.default': 0,
        'media.autoplay.blocking_policy': 0,
        'dom.serviceWorkers.enabled': serviceWorkers,
      },
    });
  }
  if (engine.startsWith('webkit'))
    return launchWebKit({serviceWorkers, sharedArrayBuffer: engine === 'webkit'});
  // CI runs as root, where Chromium's sandbox cannot start.
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, protocolTimeout,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
}

// The page's title and status line as a failure left them, for its message.
async function pageState(page) {
  const state = page && page.evaluate(() =>
    `the page's title: ${document.title}; its status: ${document.getElementById('status')?.textContent}`);
  const late = new Promise(done => setTimeout(() => done('the page did not answer'), 5000).unref());
  return state ? Promise.race([state.catch(error => `the page did not answer: ${error.message}`), late])
               : 'no page';
}

// Opens url in a 1280 x 720 viewport of a browser of its own (a page behind another in the same
// browser gets no animation frames) and runs check(page, lines), lines holding every console line
// and page error so far (added to a failure's message); the browser goes however check ends.
// setUp(page) runs before the page is opened; its launch property, where set, is launchBrowser's
// options.
export async function withPage(url, check, setUp = async () => {}) {
  const browser = await launchBrowser(setUp.launch);
  const lines = [];
  let page = null;
  try {
    [page] = await browser.pages();
    page.on('console', message => lines.push(message.text()));
    page.on('pageerror', error => lines.push(`page error: ${error.message}`));
    await page.setViewport({width: 1280, height: 720});
    await setUp(page);
    await page.goto(url);
    await check(page, lines);
  } catch (error) {
    error.message += `\n${await pageState(page)}\nthe page's console (${engine}):\n${lines.join('\n')}`;
    throw error;
  } finally {
    await browser.close();
  }
}

// A withPage set-up for the plain server's page, which would otherwise take threads through the
// site's service worker: kept from it (Chromium bypasses it, the others run none), the page runs on
// one thread.
export const withoutServiceWorker = Object.assign(
  async page => engine === 'chromium' ? page.setBypassServiceWorker(true) : undefined,
  {launch: {serviceWorkers: false}});

export function titleIs(page, title, timeout) {
  return page.waitForFunction(wanted => document.title === wanted, {timeout, polling: 50}, title);
}
