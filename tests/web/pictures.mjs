// tests/web/pictures.mjs: how many pixels two pictures of the same size differ in.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';

// ImageMagick's count of differing pixels, alpha left out; with fuzz (a percentage) pixels as
// close as that count as equal, for pictures two JPEG encoders made of the same still.
export function differingPixels(a, b, fuzz = 0) {
  try {
    execFileSync('compare', ['-metric', 'AE', '-fuzz', `${fuzz}%`, '-alpha', 'off', a, b, 'null:'],
                 {stdio: 'pipe'});
    return 0;
  } catch (error) {
    const count = Number(String(error.stderr).trim());
    assert.ok(Number.isFinite(count), `compare failed: ${error.stderr}`);
    return count;
  }
}
