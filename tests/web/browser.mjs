// tests/web/browser.mjs: headless Chromium for the page's tests and benchmark, and a page opened
// with its console lines kept.
import puppeteer from 'puppeteer-core';

export function launchBrowser() {
  // CI runs as root, where Chromium's sandbox cannot start; the tests need sound to start
  // without a gesture, as ?autoplay asks.
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    // A making on a busy machine may take minutes: waits on the page are bounded by their own
    // timeouts.
    protocolTimeout: 900000,
  });
}

// Opens url in a 1280 x 720 viewport of a browser of its own (a page behind another in the same
// browser gets no animation frames) and runs check(page, lines), lines holding every console line
// and page error so far (added to a failure's message); the browser goes however check ends.
export async function withPage(url, check, setUp = async () => {}) {
  const browser = await launchBrowser();
  const lines = [];
  try {
    const [page] = await browser.pages();
    page.on('console', message => lines.push(message.text()));
    page.on('pageerror', error => lines.push(`page error: ${error.message}`));
    await page.setViewport({width: 1280, height: 720});
    await setUp(page);
    await page.goto(url);
    await check(page, lines);
  } catch (error) {
    error.message += `\nthe page's console:\n${lines.join('\n')}`;
    throw error;
  } finally {
    await browser.close();
  }
}

// A withPage set-up for the plain server's page, which would otherwise take threads through the
// site's service worker: kept from it, the page runs on one thread.
export const withoutServiceWorker = page => page.setBypassServiceWorker(true);

export function titleIs(page, title, timeout) {
  return page.waitForFunction(wanted => document.title === wanted, {timeout, polling: 50}, title);
}
