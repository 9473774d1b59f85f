// tests/web/video_frames.mjs: a video's frames against korvan-capture's PNG frames of the same
// moments: each decoded frame's distance to its own picture and its neighbours', and the PSNR.
import {execFileSync} from 'node:child_process';
import {readdirSync} from 'node:fs';
import {join} from 'node:path';

const frameBytes = 1280 * 720 * 3;

// Every frame of a video or of a folder's frame-NNNNN.png files, as RGB, none added or dropped.
export function decodedFrames(input) {
  const source = input.endsWith('/') ? ['-framerate', '1', '-i', join(input, 'frame-%05d.png')] : ['-i', input];
  const raw = execFileSync('ffmpeg', ['-v', 'error', ...source, '-fps_mode', 'passthrough',
                                      '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                           {maxBuffer: 2 ** 31});
  const frames = [];
  for (let at = 0; at + frameBytes <= raw.length; at += frameBytes)
    frames.push(raw.subarray(at, at + frameBytes));
  return frames;
}

export function pictureCount(folder) {
  return readdirSync(folder).filter(name => /^frame-\d{5}\.png$/.test(name)).length;
}

function meanSquaredError(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i) {
    const d = a[i] - b[i];
    sum += d * d;
  }
  return sum / a.length;
}

// How the frames compare with the pictures: {count, misplaced: [frame numbers nearer a
// neighbour's picture than their own], psnr (dB, over all frames)}.
export function compareFrames(frames, pictures) {
  const misplaced = [];
  let total = 0;
  const count = Math.min(frames.length, pictures.length);
  for (let i = 0; i < count; ++i) {
    const own = meanSquaredError(frames[i], pictures[i]);
    total += own;
    for (const j of [i - 1, i + 1]) {
      if (j < 0 || j >= pictures.length || pictures[j].equals(pictures[i]))
        continue;
      if (meanSquaredError(frames[i], pictures[j]) <= own)
        misplaced.push(i);
    }
  }
  const mse = total / Math.max(1, count);
  return {count, misplaced, psnr: mse ? 10 * Math.log10(255 * 255 / mse) : Infinity};
}
