// tests/web/page_proxy.mjs: an HTTP proxy of the test's own in front of a site, for a driver that
// can neither answer a page's requests nor run a script before the page's own: it puts set-up
// scripts and a console recorder at the head of every HTML page it passes on, hands the console's
// lines to the test, and lets the test answer a request itself.
import http from 'node:http';

const recorderPath = '/__korvan_test/console';
const preloadPath = '/__korvan_test/preload.js';

// Runs in the page before its own scripts: every console line and uncaught error goes to the
// proxy at once (a synchronous request, so a line is with the test before console.log returns).
function recordConsole(path) {
  const post = (kind, text) => {
    try {
      const request = new XMLHttpRequest();
      request.open('POST', path, false);
      request.send(JSON.stringify({kind, text}));
    } catch {
      // A page being left may send nothing more.
    }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level];
    console[level] = function (...args) {
      post('console', args.map(String).join(' '));
      return original.apply(this, args);
    };
  }
  addEventListener('error', event => post('pageerror', event.error ? event.error.message : event.message));
  addEventListener('unhandledrejection', event =>
    post('pageerror', event.reason instanceof Error ? event.reason.message : String(event.reason)));
}

function readBody(stream) {
  return new Promise((done, failed) => {
    const chunks = [];
    stream.on('data', chunk => chunks.push(chunk));
    stream.on('end', () => done(Buffer.concat(chunks)));
    stream.on('error', failed);
  });
}

function withPreload(html) {
  const tag = `<script src="${preloadPath}"></script>`;
  const text = html.toString('utf8');
  const head = text.search(/<head[^>]*>/i);
  if (head < 0)
    return Buffer.from(tag + text);
  const at = head + text.slice(head).indexOf('>') + 1;
  return Buffer.from(text.slice(0, at) + tag + text.slice(at));
}

// A page or frame being loaded, not a script's fetch of the same file (the making page fetches
// the site's pages to zip them). A service worker's fetch of a page WebKit sends as a navigation
// to no destination.
function isDocument(request) {
  const {'sec-fetch-dest': destination, 'sec-fetch-mode': mode, accept = ''} = request.headers;
  if (!destination)
    return /^text\/html/.test(accept);
  return mode === 'navigate' || ['document', 'iframe'].includes(destination);
}

// Starts the proxy for the site at upstream (an origin such as http://localhost:8000) on a free
// port of localhost, so the page stays a secure context. onLine(kind, text) gets the console's
// lines and page errors; answer(url), where set, may give {status, headers, body} for a request
// in place of the site's answer. Resolves with {origin, addPreload(source), close()}.
export async function startProxy(upstream, {onLine, answer = () => null}) {
  const preloads = [`(${recordConsole})(${JSON.stringify(recorderPath)});`];
  const server = http.createServer(async (request, response) => {
    try {
      const url = new URL(request.url, 'http://localhost');
      if (url.pathname === recorderPath) {
        const {kind, text} = JSON.parse(await readBody(request));
        onLine(kind, text);
        response.writeHead(204).end();
        return;
      }
      if (url.pathname === preloadPath) {
        response.writeHead(200, {'Content-Type': 'text/javascript', 'Cache-Control': 'no-cache',
                                 'Cross-Origin-Resource-Policy': 'same-origin'});
        response.end(preloads.join('\n'));
        return;
      }
      const own = await answer(`http://${request.headers.host}${request.url}`);
      if (own) {
        const body = Buffer.from(own.body ?? '');
        response.writeHead(own.status ?? 200, {...own.headers, 'Content-Length': body.length});
        response.end(body);
        return;
      }
      const headers = {...request.headers, host: new URL(upstream).host};
      delete headers['accept-encoding'];
      const body = ['GET', 'HEAD'].includes(request.method) ? undefined : await readBody(request);
      const passed = await fetch(upstream + request.url, {method: request.method, headers, body,
                                                           redirect: 'manual'});
      const answered = Object.fromEntries(passed.headers);
      let bytes = Buffer.from(await passed.arrayBuffer());
      if (/^text\/html/.test(answered['content-type'] || '') && isDocument(request))
        bytes = withPreload(bytes);
      delete answered['content-encoding'];
      delete answered['transfer-encoding'];
      answered['content-length'] = String(bytes.length);
      response.writeHead(passed.status, answered);
      response.end(request.method === 'HEAD' ? undefined : bytes);
    } catch (error) {
      response.writeHead(502).end(String(error));
    }
  });
  await new Promise(done => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://localhost:${server.address().port}`,
    addPreload: source => preloads.push(source),
    close: () => new Promise(done => {
      server.closeAllConnections();
      server.close(done);
    }),
  };
}
