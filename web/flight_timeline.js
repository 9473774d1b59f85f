// web/flight_timeline.js: the flight editor's time line: the show's scenes as bars (one lane
// each, in the list's order), their keys as marks on them, the music's waveform under them and
// the playhead. A mark dragged moves its key's moment; anywhere else a press moves the playhead.
'use strict';

const laneHeight = 20;
const waveHeight = 48;

// The music's loudest and quietest sample over each of `columns` stretches of `seconds`.
function waveform(music, columns, seconds) {
  const samples = music.getChannelData(0);
  const perColumn = music.sampleRate * seconds / columns;
  const low = new Float32Array(columns), high = new Float32Array(columns);
  for (let c = 0; c < columns; ++c) {
    const from = Math.floor(c * perColumn), to = Math.min(samples.length, Math.floor((c + 1) * perColumn));
    let min = 0, max = 0;
    for (let i = from; i < to; ++i) {
      min = Math.min(min, samples[i]);
      max = Math.max(max, samples[i]);
    }
    low[c] = min;
    high[c] = max;
  }
  return {low, high};
}

// handlers: seek(seconds), chooseKey(scene, key), moveKey(scene, key, seconds) during a drag,
// endMove().
function createTimeline(canvas, handlers) {
  const line = {canvas, span: 58, wave: null, waveOf: null, state: null};
  const timeOf = x => Math.max(0, Math.min(line.span, x / canvas.width * line.span));
  const xOf = t => t / line.span * canvas.width;

  line.draw = state => {
    line.state = state;
    const scenes = state.show.scenes;
    line.span = Math.max(state.length, ...scenes.map(scene => scene.to), 1);
    const height = Math.max(scenes.length, 1) * laneHeight + waveHeight;
    if (canvas.height !== height)
      canvas.height = height;
    const context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, height);
    scenes.forEach((scene, k) => {
      const top = k * laneHeight;
      context.fillStyle = scene.cloud === 'tower' ? '#5a3d7a' : '#23606a';
      context.fillRect(xOf(scene.from), top + 2, xOf(scene.to) - xOf(scene.from), laneHeight - 4);
      context.fillStyle = '#ddd';
      context.font = '12px sans-serif';
      const camera = isKeyed(scene) ? `${scene.camera.keys.length} keys` : scene.camera;
      context.fillText(`${k}: ${scene.cloud}, ${camera}`, xOf(scene.from) + 4, top + 14);
      if (isKeyed(scene))
        scene.camera.keys.forEach((key, i) => {
          const chosen = state.chosen && state.chosen.scene === k && state.chosen.key === i;
          context.fillStyle = chosen ? '#fff' : 'rgb(255,220,0)';
          const x = xOf(key.at), y = top + laneHeight / 2;
          context.beginPath();
          context.moveTo(x, y - 7);
          context.lineTo(x + 5, y);
          context.lineTo(x, y + 7);
          context.lineTo(x - 5, y);
          context.fill();
        });
    });
    const waveTop = height - waveHeight;
    if (state.music) {
      if (line.waveOf !== state.music || line.wave.span !== line.span) {
        line.wave = {span: line.span, ...waveform(state.music, canvas.width, line.span)};
        line.waveOf = state.music;
      }
      context.fillStyle = '#777';
      for (let c = 0; c < canvas.width; ++c) {
        const top = waveTop + waveHeight / 2 * (1 - line.wave.high[c]);
        const bottom = waveTop + waveHeight / 2 * (1 - line.wave.low[c]);
        context.fillRect(c, top, 1, Math.max(1, bottom - top));
      }
    }
    context.fillStyle = '#f33';
    context.fillRect(Math.round(xOf(state.playhead)) - 1, 0, 2, height);
  };

  const markAt = (x, y) => {
    const k = Math.floor(y / laneHeight);
    const scene = line.state && line.state.show.scenes[k];
    if (!scene || !isKeyed(scene))
      return null;
    const i = scene.camera.keys.findIndex(key => Math.abs(xOf(key.at) - x) <= 6);
    return i < 0 ? null : {scene: k, key: i};
  };

  const pixelOf = event => {
    const box = canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * canvas.width / box.width,
            (event.clientY - box.top) * canvas.height / box.height];
  };

  canvas.addEventListener('pointerdown', event => {
    const [x, y] = pixelOf(event);
    const mark = markAt(x, y);
    canvas.setPointerCapture(event.pointerId);
    if (mark) {
      handlers.chooseKey(mark.scene, mark.key);
      const move = moved => handlers.moveKey(mark.scene, mark.key, timeOf(pixelOf(moved)[0]));
      const up = () => {
        canvas.removeEventListener('pointermove', move);
        handlers.endMove();
      };
      canvas.addEventListener('pointermove', move);
      canvas.addEventListener('pointerup', up, {once: true});
      return;
    }
    handlers.seek(timeOf(x));
    const scrub = moved => handlers.seek(timeOf(pixelOf(moved)[0]));
    canvas.addEventListener('pointermove', scrub);
    canvas.addEventListener('pointerup', () => canvas.removeEventListener('pointermove', scrub), {once: true});
  });
  return line;
}
