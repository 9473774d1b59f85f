// tests/web/frame_upload_bench.mjs: what one 1280 x 720 frame costs the page's thread on its way
// from the module's (shared) memory to the canvas, in headless Chromium: putImageData, a WebGL
// texture upload drawn by one triangle, and an ImageBitmap handed to a bitmap renderer, as
// web/frame_view.js makes them, 120 frames, one each display frame.
// Prints figures and checks nothing; run through frame_rate_bench.sh.
import {withPage} from './browser.mjs';

const ways = ['putImageData', 'webgl', 'imageBitmap'];

async function uploadMs(url, way) {
  let figures = [];
  await withPage(`${url}index.html`, async page => {
    figures = await page.evaluate(async way => {
      const width = 1280, height = 720, frames = 120;
      const shared = new Uint8Array(new SharedArrayBuffer(width * height * 4));
      for (let i = 0; i < shared.length; ++i)
        shared[i] = (i * 7) & 255;
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      document.body.appendChild(canvas);
      const view = createFrameView(canvas, way);
      // One frame a display frame, as the show gives them: the time in show() on the page's
      // thread, and the display frames the 120 took.
      let inShow = 0;
      const began = performance.now();
      await new Promise(done => {
        let shown = 0;
        const frame = () => {
          const at = performance.now();
          view.show(shared, width, height);
          inShow += performance.now() - at;
          if (++shown < frames)
            requestAnimationFrame(frame);
          else
            requestAnimationFrame(() => done());
        };
        requestAnimationFrame(frame);
      });
      return [inShow / frames, frames / ((performance.now() - began) / 1000)];
    }, way);
  });
  return figures;
}

for (const way of ways) {
  const [ms, rate] = await uploadMs(process.env.KORVAN_THREADED_URL, way);
  console.log(`frame upload: ${way.padEnd(13)} ${ms.toFixed(2)} ms a frame on the page's thread, ` +
              `${rate.toFixed(1)} frames/s shown`);
}
