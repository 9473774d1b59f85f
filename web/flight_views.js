// web/flight_views.js: the flight editor's two views of a cloud, from above (x right, z down) and
// from the side (x right, y down), drawn as korvan-cloud plan draws them (the cloud in its own
// colours, a title, a scale bar, the eye's way yellow and red where it is under the ground or in
// the cloud, the look-at's cyan, a mark each second, the show's time beside it), with each key's
// handles over them.
'use strict';

const flightColours = {
  eye: 'rgb(255,220,0)', blocked: 'rgb(255,30,30)', look: 'rgb(0,220,255)', second: '#fff',
};
const labelFont = 'bold 14px monospace';
// Between the show's times written beside a way, as the plan has them.
const timeEveryMs = 5000;

// The points of a cloud file's bytes, or null where they are no cloud (too short, or records
// beyond the end).
function cloudPoints(bytes) {
  if (!bytes || bytes.length < 16)
    return null;
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = data.getUint32(8, true), first = data.getUint32(12, true);
  if (first + count * 16 > bytes.length)
    return null;
  const xyz = new Float32Array(count * 3), rgb = new Uint8Array(count * 3);
  let kept = 0;
  for (let i = 0; i < count; ++i) {
    const at = first + i * 16;
    const x = data.getFloat32(at, true), y = data.getFloat32(at + 4, true), z = data.getFloat32(at + 8, true);
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z))
      continue;
    xyz.set([x, y, z], kept * 3);
    rgb.set(bytes.subarray(at + 12, at + 15), kept * 3);
    ++kept;
  }
  return {count: kept, xyz, rgb};
}

// A cloud's extent the way the plan frames it: its far fiftieths left out (a sky around a tower),
// per axis, from a sample of its points.
function cloudExtent(points) {
  const step = Math.max(1, Math.floor(points.count / 20000));
  const low = [], high = [];
  for (let axis = 0; axis < 3; ++axis) {
    const values = [];
    for (let i = 0; i < points.count; i += step)
      values.push(points.xyz[i * 3 + axis]);
    values.sort((a, b) => a - b);
    const cut = Math.floor(values.length / 50);
    low.push(values.length ? values[cut] : -1);
    high.push(values.length ? values[values.length - 1 - cut] : 1);
  }
  return {low, high};
}

// What a first key takes where nothing else says: the middle of the cloud to look at, and a
// height above its top (y grows downwards) for the eye.
function cloudMiddle(extent) {
  const point = [0, 1, 2].map(axis => (extent.low[axis] + extent.high[axis]) / 2);
  const span = extent.high[1] - extent.low[1];
  return {point, above: extent.low[1] - 0.25 * Math.max(span, 0.5)};
}

// The square the view shows, as the plan frames it: the ways (extra: their eyes and look-at
// points) and the cloud's extent, but the cloud no farther than one and a half times the ways'
// span from their middle; one scale for both axes, a twentieth more around.
function viewFrame(extent, axes, extra, size) {
  let low = [Infinity, Infinity], high = [-Infinity, -Infinity];
  for (const point of extra)
    axes.forEach((axis, a) => {
      low[a] = Math.min(low[a], point[axis]);
      high[a] = Math.max(high[a], point[axis]);
    });
  if (!extra.length) {
    low = axes.map(axis => extent.low[axis]);
    high = axes.map(axis => extent.high[axis]);
  } else {
    const waySpan = Math.max(high[0] - low[0], high[1] - low[1]);
    axes.forEach((axis, a) => {
      const middle = (low[a] + high[a]) / 2, most = 1.5 * waySpan;
      low[a] = Math.min(low[a], Math.max(extent.low[axis], middle - most));
      high[a] = Math.max(high[a], Math.min(extent.high[axis], middle + most));
    });
  }
  const span = 1.05 * Math.max(high[0] - low[0], high[1] - low[1], 1e-6);
  return {axes, size, scale: (size - 1) / span,
          low: [0, 1].map(a => (low[a] + high[a]) / 2 - span / 2)};
}

const toPixel = (frame, point) =>
  [0, 1].map(a => (point[frame.axes[a]] - frame.low[a]) * frame.scale);
const toWorld = (frame, px, py) => [px / frame.scale + frame.low[0], py / frame.scale + frame.low[1]];

// The cloud's points drawn once for a frame, as the background of every drawing of the view.
function cloudPicture(points, frame) {
  const image = new ImageData(frame.size, frame.size);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(0xff000000);
  if (!points)
    return image;
  const [u, v] = frame.axes;
  for (let i = 0; i < points.count; ++i) {
    const x = Math.floor((points.xyz[i * 3 + u] - frame.low[0]) * frame.scale);
    const y = Math.floor((points.xyz[i * 3 + v] - frame.low[1]) * frame.scale);
    if (x < 0 || y < 0 || x >= frame.size || y >= frame.size)
      continue;
    pixels[y * frame.size + x] = 0xff000000 | points.rgb[i * 3 + 2] << 16 |
                                 points.rgb[i * 3 + 1] << 8 | points.rgb[i * 3];
  }
  return image;
}

// A bar of a round length (1, 2 or 5 times a power of ten) about a fifth of the view wide, in its
// bottom left corner, with the words the plan writes.
function drawScaleBar(context, frame) {
  const wanted = frame.size / 5 / frame.scale;
  const power = 10 ** Math.floor(Math.log10(wanted));
  const length = wanted >= 5 * power ? 5 * power : wanted >= 2 * power ? 2 * power : power;
  const pixels = Math.round(length * frame.scale);
  const x = 10, y = frame.size - 12;
  context.fillStyle = '#fff';
  context.fillRect(x, y - 1, pixels + 1, 3);
  context.fillRect(x - 1, y - 5, 2, 11);
  context.fillRect(x + pixels - 1, y - 5, 2, 11);
  const rounded = Number(length.toPrecision(6));
  outlinedText(context, `${rounded} ${rounded === 1 ? 'unit' : 'units'}`, x, y - 10);
}

function outlinedText(context, text, x, y, colour = '#fff') {
  context.font = labelFont;
  context.lineWidth = 3;
  context.strokeStyle = '#000';
  context.strokeText(text, x, y);
  context.fillStyle = colour;
  context.fillText(text, x, y);
}

function dot(context, [x, y], radius, colour) {
  context.fillStyle = colour;
  context.fillRect(Math.floor(x) - radius, Math.floor(y) - radius, 2 * radius + 1, 2 * radius + 1);
}

const inStretches = (stretches, ms) => stretches.some(s => ms >= s.from && ms <= s.to);

// The ways of the scenes drawn in this view: samples {ms, eye, look}, those in a warning's
// stretch red, a mark each second, the time every few seconds and at each way's ends.
function drawWays(context, frame, ways) {
  for (const {samples, stretches} of ways)
    for (const s of samples) {
      const bad = inStretches(stretches, s.ms);
      const mark = s.ms % 1000 < 50;
      dot(context, toPixel(frame, s.look), mark ? 2 : 0, flightColours.look);
      dot(context, toPixel(frame, s.eye), bad ? 1 : 0, bad ? flightColours.blocked : flightColours.eye);
      if (mark)
        dot(context, toPixel(frame, s.eye), 2, bad ? flightColours.blocked : flightColours.second);
    }
  for (const {samples} of ways)
    samples.forEach((s, i) => {
      if (i !== 0 && i !== samples.length - 1 && s.ms % timeEveryMs >= 50)
        return;
      const [x, y] = toPixel(frame, s.eye);
      if (x < 0 || y < 0 || x >= frame.size || y >= frame.size)
        return;
      // To the eye's lower right, or its left or above where the view ends, as the plan has it.
      const text = `${Math.round(s.ms / 1000)}s`;
      context.font = labelFont;
      const width = context.measureText(text).width;
      outlinedText(context, text, x + 5 + width <= frame.size ? x + 5 : x - 5 - width,
                   y + 22 <= frame.size ? y + 18 : y - 8);
    });
}

// Each key: its eye a yellow ring, its look-at a cyan square, a line between, its moment beside
// the eye; the chosen key white.
function drawHandles(context, frame, handles, chosen) {
  for (const handle of handles) {
    const eye = toPixel(frame, handle.key.eye), look = toPixel(frame, handle.key.look);
    const isChosen = chosen && chosen.scene === handle.scene && chosen.key === handle.index;
    context.strokeStyle = 'rgba(255,255,255,0.5)';
    context.lineWidth = 1;
    context.beginPath();
    context.moveTo(...eye);
    context.lineTo(...look);
    context.stroke();
    context.lineWidth = 3;
    context.strokeStyle = isChosen ? '#fff' : flightColours.eye;
    context.beginPath();
    context.arc(eye[0], eye[1], 7, 0, 2 * Math.PI);
    context.stroke();
    context.strokeStyle = isChosen ? '#fff' : flightColours.look;
    context.strokeRect(look[0] - 5, look[1] - 5, 10, 10);
    outlinedText(context, `${handle.key.at} s`, eye[0] + 10, eye[1] - 8, '#fff');
  }
}

// The handle under a pixel of the view: {handle, part: 'eye' | 'look'}, or null. Where handles
// lie on one another (keys looking at one point) the chosen key's is taken.
function handleAt(frame, handles, px, py, chosen) {
  let best = null, bestDistance = 10;
  for (const handle of handles)
    for (const part of ['eye', 'look']) {
      const [x, y] = toPixel(frame, handle.key[part]);
      const isChosen = chosen && chosen.scene === handle.scene && chosen.key === handle.index;
      const distance = Math.hypot(x - px, y - py) - (isChosen ? 0.5 : 0);
      if (distance < bestDistance)
        best = {handle, part}, bestDistance = distance;
    }
  return best;
}

// One view: draw(state) paints it; the canvas's pixel under a pointer event.
function createFlightView(canvas, axes, title) {
  const view = {canvas, axes, title, frame: null, picture: null, pictureOf: null};
  view.pixelOf = event => {
    const box = canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * canvas.width / box.width,
            (event.clientY - box.top) * canvas.height / box.height];
  };
  // state: {cloud: {name, title, points, extent}, ways, handles, framing (points to keep in
  // view), framingKey, chosen, height}
  view.draw = state => {
    const context = canvas.getContext('2d');
    // Framed anew for another cloud (and once its ways are known), never during a drag.
    if (!view.frame || view.pictureOf !== state.framingKey || view.cloudOf !== state.cloud) {
      view.frame = viewFrame(state.cloud.extent, axes, state.framing, canvas.width);
      view.picture = cloudPicture(state.cloud.points, view.frame);
      view.pictureOf = state.framingKey;
      view.cloudOf = state.cloud;
    }
    context.putImageData(view.picture, 0, 0);
    drawWays(context, view.frame, state.ways);
    if (axes[1] === 1 && state.height !== null) {
      const y = (state.height - view.frame.low[1]) * view.frame.scale;
      context.setLineDash([6, 6]);
      context.strokeStyle = '#fff';
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(0, y);
      context.lineTo(canvas.width, y);
      context.stroke();
      context.setLineDash([]);
    }
    drawHandles(context, view.frame, state.handles, state.chosen);
    outlinedText(context, `the ${state.cloud.title} ${title}`, 8, 20);
    drawScaleBar(context, view.frame);
  };
  return view;
}
