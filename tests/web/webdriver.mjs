// tests/web/webdriver.mjs: a classic WebDriver session over HTTP: WebKitGTK's WebKitWebDriver
// started on a free port (under an Xvfb display of its own), the session made, its commands sent,
// and everything stopped again.
import {spawn} from 'node:child_process';
import {createServer} from 'node:net';

export const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

export function freePort() {
  return new Promise(done => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => done(port));
    });
  });
}

const pause = ms => new Promise(done => setTimeout(done, ms));

// An Xvfb display of its own: each browser's window alone on its screen, so none covers another.
function startXvfb() {
  return new Promise((done, failed) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                       {stdio: ['ignore', 'pipe', 'ignore']});
    let said = '';
    xvfb.stdout.on('data', chunk => {
      said += chunk;
      if (said.includes('\n'))
        done({display: `:${said.trim()}`, stop: () => xvfb.kill()});
    });
    xvfb.on('error', failed);
    xvfb.on('exit', code => failed(new Error(`Xvfb ended (${code}) before it gave a display`)));
  });
}

// Starts WebKitWebDriver with env added to its environment (and the browser's, which it starts)
// and makes a session with capabilities; resolves with {command(method, path, body), close()}.
export async function startSession(capabilities, env = {}) {
  const xvfb = await startXvfb();
  const port = await freePort();
  const driver = spawn(process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver', [`--port=${port}`],
                       {stdio: 'ignore', env: {...process.env, ...env, DISPLAY: xvfb.display}});
  const base = `http://127.0.0.1:${port}`;
  // The driver, and the display its browser is on, go with the test however it ends.
  const stop = () => {
    driver.kill();
    xvfb.stop();
    process.off('exit', stop);
  };
  process.on('exit', stop);
  async function send(method, path, body) {
    const response = await fetch(base + path, {
      method, headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const {value} = await response.json();
    if (!response.ok)
      throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
    return value;
  }
  try {
    for (let i = 0; ; ++i) {
      try {
        await fetch(`${base}/status`);
        break;
      } catch (error) {
        if (i === 100)
          throw new Error(`WebKitWebDriver does not answer on port ${port}`);
        await pause(50);
      }
    }
    const {sessionId} = await send('POST', '/session', {capabilities: {alwaysMatch: capabilities}});
    const session = `/session/${sessionId}`;
    return {
      command: (method, path, body) => send(method, session + path, body),
      close: async () => {
        await send('DELETE', session).catch(() => {});
        stop();
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}
