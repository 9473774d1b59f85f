// tests/web/webkit_page.mjs: WebKitGTK (its MiniBrowser through WebKitWebDriver) as a browser
// with one page that answers the part of puppeteer's Page the tests use: goto, evaluate,
// waitForFunction, title, url, $, $eval, click, select, keyboard.press, mouse, uploadFile,
// boundingBox, screenshot, addScriptTag, frames, the console and page errors,
// evaluateOnNewDocument and request interception (those three through page_proxy.mjs, which the
// page's requests go through).
import {EventEmitter} from 'node:events';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {startProxy} from './page_proxy.mjs';
import {elementKey, startSession} from './webdriver.mjs';

const pause = ms => new Promise(done => setTimeout(done, ms));
const keys = {Escape: '\uE00C', Enter: '\uE007', Space: ' '};

// The script that runs source(...args) in the window win names, its promise awaited, for the
// driver's asynchronous execute.
function executeScript(source, win) {
  return `const done = arguments[arguments.length - 1];
const args = Array.prototype.slice.call(arguments, 0, -1);
const win = ${win};
Promise.resolve().then(() => win.eval('(' + ${JSON.stringify(source)} + ')').apply(null, args))
  .then(value => done({value: value === undefined ? null : value}),
        error => done({error: String(error && error.message || error)}));`;
}

// A document to run scripts in: the page's own (window) or one of its frames.
function scope(page, win, url = '') {
  const evaluate = async (fn, ...args) => {
    const source = typeof fn === 'function' ? String(fn) : `() => (${fn})`;
    const result = await page.session.command('POST', '/execute/async',
                                              {script: executeScript(source, win), args});
    if (result && 'error' in result)
      throw new Error(`Evaluation failed: ${result.error}`);
    return result ? result.value : undefined;
  };
  return {
    url: () => url,
    evaluate,
    async waitForFunction(fn, options = {}, ...args) {
      const {timeout = 30000, polling = 100} = options;
      const end = Date.now() + timeout;
      for (;;) {
        let value = null;
        try {
          value = await evaluate(fn, ...args);
        } catch (error) {
          // A page that is being left or reloaded has no document to ask for a moment.
          if (!/document|navigat|unload|no such (window|frame)|javascript error/i.test(error.message))
            throw error;
        }
        if (value)
          return value;
        if (Date.now() > end)
          throw new Error(`Waiting failed: ${timeout}ms exceeded`);
        await pause(polling);
      }
    },
  };
}

async function launchedPage(session) {
  const page = new EventEmitter();
  page.session = session;
  let proxy = null;
  let intercepting = false;
  const onLine = (kind, text) => {
    if (kind === 'pageerror')
      page.emit('pageerror', new Error(text));
    else
      page.emit('console', {text: () => text});
  };
  // The page's own handler sees each request and calls respond or continue, as in puppeteer.
  const answer = url => new Promise(done => {
    if (!intercepting)
      return done(null);
    page.emit('request', {
      url: () => url,
      respond: async answered => done(answered),
      continue: async () => done(null),
    });
  });
  const preloads = [];
  const throughProxy = async url => {
    const wanted = new URL(url);
    if (!/^https?:$/.test(wanted.protocol))
      return url;
    if (!proxy) {
      proxy = await startProxy(wanted.origin, {onLine, answer});
      proxy.upstream = wanted.origin;
      preloads.forEach(proxy.addPreload);
    }
    if (wanted.origin !== proxy.upstream)
      throw new Error(`this page goes through a proxy for ${proxy.upstream}, not ${wanted.origin}`);
    return proxy.origin + wanted.pathname + wanted.search + wanted.hash;
  };
  const main = scope(page, 'window');
  const find = async selector => {
    const found = await session.command('POST', '/elements', {using: 'css selector', value: selector});
    return found.length ? found[0][elementKey] : null;
  };

  const pointer = actions => session.command('POST', '/actions', {actions: [{
    type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions,
  }]});
  let address = 'about:blank';
  Object.assign(page, {
    evaluate: main.evaluate,
    // The address last opened, as the test gave it.
    url: () => address,
    waitForFunction: main.waitForFunction,
    async goto(url) {
      await session.command('POST', '/url', {url: await throughProxy(url)});
      address = url;
    },
    title: () => session.command('GET', '/title'),
    async setViewport({width, height}) {
      // The window's size less what its frame takes, so that the page's viewport is as asked. A
      // busy machine may answer with the old size for a while after a resize: each try waits up
      // to 2 s for the page to see the new one before it measures again.
      const viewport = () => main.evaluate(() => [innerWidth, innerHeight]);
      for (let i = 0; i < 5; ++i) {
        const rect = await session.command('GET', '/window/rect');
        const [innerWidth, innerHeight] = await viewport();
        if (innerWidth === width && innerHeight === height)
          return;
        await session.command('POST', '/window/rect', {width: rect.width + width - innerWidth,
                                                      height: rect.height + height - innerHeight});
        for (let waited = 0; waited < 2000; waited += 50) {
          const [nowWidth, nowHeight] = await viewport();
          if (nowWidth !== innerWidth || nowHeight !== innerHeight)
            break;
          await pause(50);
        }
      }
      throw new Error(`the window does not take a ${width} x ${height} viewport`);
    },
    async evaluateOnNewDocument(fn, ...args) {
      const source = `(${fn})(...${JSON.stringify(args)});`;
      preloads.push(source);
      proxy?.addPreload(source);
    },
    async setRequestInterception(on) {
      intercepting = on;
    },
    async $(selector) {
      const element = await find(selector);
      if (!element)
        return null;
      return {
        // The driver's file upload, each path on a line of its own, adds to the files an input
        // of several holds: emptied first, the input holds these alone, as with puppeteer.
        async uploadFile(...paths) {
          await main.evaluate(input => { input.value = ''; }, {[elementKey]: element});
          await session.command('POST', `/element/${element}/value`, {text: paths.join('\n')});
        },
        click: () => session.command('POST', `/element/${element}/click`, {}),
        boundingBox: () => main.evaluate(element => {
          const {x, y, width, height} = element.getBoundingClientRect();
          return {x, y, width, height};
        }, {[elementKey]: element}),
      };
    },
    $eval: (selector, fn, ...args) => main.evaluate((selector, source, ...rest) => {
      const element = document.querySelector(selector);
      if (!element)
        throw new Error(`no element matches ${selector}`);
      return eval(`(${source})`)(element, ...rest);
    }, selector, String(fn), ...args),
    async click(selector) {
      const element = await find(selector);
      if (!element)
        throw new Error(`no element matches ${selector}`);
      await session.command('POST', `/element/${element}/click`, {});
    },
    select: (selector, value) => main.evaluate((selector, value) => {
      const element = document.querySelector(selector);
      element.value = value;
      element.dispatchEvent(new Event('input', {bubbles: true}));
      element.dispatchEvent(new Event('change', {bubbles: true}));
      return [element.value];
    }, selector, value),
    waitForSelector: (selector, {timeout} = {}) =>
      main.waitForFunction(selector => document.querySelector(selector) !== null, {timeout}, selector),
    // The mouse in the viewport's pixels, its place and buttons kept by the driver from one
    // call to the next.
    mouse: {
      at: {x: 0, y: 0},
      async move(x, y, {steps = 1} = {}) {
        const from = this.at;
        const moves = Array.from({length: steps}, (_, i) => ({
          type: 'pointerMove', origin: 'viewport', duration: 0,
          x: Math.round(from.x + (x - from.x) * (i + 1) / steps),
          y: Math.round(from.y + (y - from.y) * (i + 1) / steps),
        }));
        this.at = {x, y};
        await pointer(moves);
      },
      down: () => pointer([{type: 'pointerDown', button: 0}]),
      up: () => pointer([{type: 'pointerUp', button: 0}]),
      async click(x, y) {
        await this.move(x, y);
        await pointer([{type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]);
      },
    },
    keyboard: {
      press: key => session.command('POST', '/actions', {actions: [{
        type: 'key', id: 'keyboard',
        actions: [{type: 'keyDown', value: keys[key] ?? key}, {type: 'keyUp', value: keys[key] ?? key}],
      }]}),
    },
    async screenshot({path} = {}) {
      // The driver takes what is on the screen: the page's last drawing is there once two
      // display frames have gone by (a busy machine may take a while to show it).
      await main.evaluate(() => new Promise(done =>
        requestAnimationFrame(() => requestAnimationFrame(() => done(null)))));
      const png = Buffer.from(await session.command('GET', '/screenshot'), 'base64');
      if (path)
        writeFileSync(path, png);
      return png;
    },
    addScriptTag: ({url}) => main.evaluate(url => new Promise((done, failed) => {
      const script = document.createElement('script');
      script.src = url;
      script.onload = () => done(null);
      script.onerror = () => failed(new Error(`${url} did not load`));
      document.head.append(script);
    }), url),
    // The page's frame first, then its iframes' (same-origin) windows; unlike puppeteer's, a
    // promise.
    async frames() {
      const urls = await main.evaluate(() => [...document.querySelectorAll('iframe')]
        .map(frame => frame.contentWindow ? frame.contentWindow.location.href : ''));
      return [{...main, url: () => ''},
              ...urls.map((url, i) => scope(page, `document.querySelectorAll('iframe')[${i}].contentWindow`, url))];
    },
    close: async () => {
      await proxy?.close();
    },
  });
  return page;
}

// A WebKitGTK browser: service workers on or off, SharedArrayBuffer given to isolated pages or
// not (as Safari gives it, or as a WebKit that has none).
export async function launchWebKit({serviceWorkers = true, sharedArrayBuffer = true} = {}) {
  const args = ['--automation', '--autoplay-policy=allow'];
  if (!serviceWorkers)
    args.push('--features=-ServiceWorkers');
  // The browser's caches and data in a folder of its own, gone with it, so nothing of one test's
  // site (its service worker, its cached files) meets another's at a port used again.
  const home = mkdtempSync(join(tmpdir(), 'korvan-webkit-'));
  const env = {XDG_CACHE_HOME: join(home, 'cache'), XDG_DATA_HOME: join(home, 'data'),
               XDG_CONFIG_HOME: join(home, 'config')};
  if (sharedArrayBuffer)
    env.JSC_useSharedArrayBuffer = '1';
  // The browser's last writes may still be coming in as it goes: what stays is left to the
  // system's temporary folder.
  const forget = () => {
    try {
      rmSync(home, {recursive: true, force: true, maxRetries: 5, retryDelay: 100});
    } catch {
    }
  };
  const session = await startSession({'webkitgtk:browserOptions': {args}}, env).catch(error => {
    forget();
    throw error;
  });
  try {
    await session.command('POST', '/timeouts', {script: 900000, pageLoad: 120000});
    const page = await launchedPage(session);
    return {
      pages: async () => [page],
      close: async () => {
        await page.close();
        await session.close();
        forget();
      },
    };
  } catch (error) {
    await session.close();
    forget();
    throw error;
  }
}
