// web/frame_view.js: the show's frames onto the page's canvas, and the loop that asks the module
// for one each display frame. page.js loads it before itself.
'use strict';

// Each way a finished frame (RGBA bytes, rows from the top, often a view of the threaded module's
// shared memory) can reach a canvas: show(rgba, width, height) and clear() to black.
const frameWays = {
  // An ImageData put onto a 2D canvas: over the frame's own bytes where they are not shared (the
  // single-thread module's memory), else a copy of them (an ImageData cannot view shared memory).
  putImageData(canvas) {
    const context = canvas.getContext('2d');
    const image = context.createImageData(canvas.width, canvas.height);
    return {
      show(rgba, width, height) {
        if (typeof SharedArrayBuffer === 'undefined' || !(rgba.buffer instanceof SharedArrayBuffer)) {
          const bytes = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
          context.putImageData(new ImageData(bytes, width, height), 0, 0);
          return;
        }
        image.data.set(rgba);
        context.putImageData(image, 0, 0);
      },
      clear() {
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      },
    };
  },

  // A texture upload straight from the module's memory, drawn pixel for pixel (texelFetch, no
  // filtering) by one triangle over the canvas.
  webgl(canvas) {
    const gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false});
    const shader = (kind, text) => {
      const made = gl.createShader(kind);
      gl.shaderSource(made, text);
      gl.compileShader(made);
      return made;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
      void main() {
        gl_Position = vec4(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0, 0, 1);
      }`));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
      precision highp float;
      uniform highp sampler2D frame;
      out vec4 colour;
      void main() {
        ivec2 size = textureSize(frame, 0);
        colour = vec4(texelFetch(frame, ivec2(gl_FragCoord.x, float(size.y) - gl_FragCoord.y), 0).rgb, 1);
      }`));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, canvas.width, canvas.height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    return {
      show(rgba, width, height) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
      clear() {
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      },
    };
  },

  // A copy into an ImageData, made into an ImageBitmap and handed to a bitmap renderer.
  imageBitmap(canvas) {
    const context = canvas.getContext('bitmaprenderer');
    const image = new ImageData(canvas.width, canvas.height);
    let latest = 0;
    return {
      show(rgba) {
        image.data.set(rgba);
        const number = ++latest;
        createImageBitmap(image).then(bitmap => {
          if (number === latest)
            context.transferFromImageBitmap(bitmap);
        });
      },
      clear() {
        ++latest;
        image.data.fill(0);
        for (let i = 3; i < image.data.length; i += 4)
          image.data[i] = 255;
        createImageBitmap(image).then(bitmap => context.transferFromImageBitmap(bitmap));
      },
    };
  },
};

// The way the page uses (measured cheapest with the same pixels: tests/web/frame_upload_bench.mjs).
const frameWay = 'putImageData';

function createFrameView(canvas, way = frameWay) {
  return frameWays[way](canvas);
}

// Asks the module for a frame once a display frame until the show is over (then calls end) or
// ended() says it was stopped; counts the frames shown in window.korvanFrames. korvan_frame
// never waits for a frame: 0 it showed one, 1 the show is over, 2 the one being drawn is not
// finished yet.
function playFrames(korvan, ended, end) {
  const frame = () => {
    if (ended())
      return;
    const shown = korvan._korvan_frame();
    if (shown === 1) {
      end();
      return;
    }
    if (shown === 0)
      window.korvanFrames++;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
