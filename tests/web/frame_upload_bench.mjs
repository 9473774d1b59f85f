// tests/web/frame_upload_bench.mjs: what one 1280 x 720 frame costs the page's thread on its way
// from the module's (shared) memory to the canvas, in headless Chromium: putImageData, a WebGL
// texture upload drawn by one triangle, and an ImageBitmap handed to a bitmap renderer, as
// web/frame_view.js makes them, 120 frames, one each display frame; putImageData also from memory
// that is not shared, as the single-thread module's is.
// Prints figures and checks nothing; run through frame_rate_bench.sh.
import {withPage} from './browser.mjs';

// Each way, and whether the frame lies in shared memory.
const ways = [['putImageData', true], ['putImageData', false], ['webgl', true], ['imageBitmap', true]];

async function uploadMs(url, way, shared) {
  let figures = [];
  await withPage(`${url}index.html`, async page => {
    figures = await page.evaluate(async (way, isShared) => {
      const width = 1280, height = 720, frames = 120;
      const bytes = width * height * 4;
      const pixels = new Uint8Array(isShared ? new SharedArrayBuffer(bytes) : new ArrayBuffer(bytes));
      for (let i = 0; i < pixels.length; ++i)
        pixels[i] = (i * 7) & 255;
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
          view.show(pixels, width, height);
          inShow += performance.now() - at;
          if (++shown < frames)
            requestAnimationFrame(frame);
          else
            requestAnimationFrame(() => done());
        };
        requestAnimationFrame(frame);
      });
      return [inShow / frames, frames / ((performance.now() - began) / 1000)];
    }, way, shared);
  });
  return figures;
}

for (const [way, shared] of ways) {
  const [ms, rate] = await uploadMs(process.env.KORVAN_THREADED_URL, way, shared);
  const name = `${way}${shared ? '' : ', not shared'}`;
  console.log(`frame upload: ${name.padEnd(25)} ${ms.toFixed(2)} ms a frame on the page's thread, ` +
              `${rate.toFixed(1)} frames/s shown`);
}
