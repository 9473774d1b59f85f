// web/mp3_frames.js: an MP3 file's audio frames (MPEG-1, 2 and 2.5 Layer III), found by their
// headers, and the run of them that sounds over a part of the show, each with its moment, for
// the recorded video to carry as they are.
'use strict';

const mp3Bitrates = {
  1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const mp3SampleRates = {1: [44100, 48000, 32000], 2: [22050, 24000, 16000], 2.5: [11025, 12000, 8000]};
// What an MP3 decoder puts before the first sample it was given, in samples.
const mp3DecoderDelay = 529;

// The Layer III frame header at bytes[at]: {length, sampleRate, samples, channels, version}, or
// null where there is none (a frame must fit in the bytes).
function mp3FrameAt(bytes, at) {
  if (at + 4 > bytes.length || bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0)
    return null;
  const version = [2.5, 0, 2, 1][(bytes[at + 1] >> 3) & 3];
  const layer = (bytes[at + 1] >> 1) & 3;
  const bitrateIndex = bytes[at + 2] >> 4;
  const rateIndex = (bytes[at + 2] >> 2) & 3;
  if (!version || layer !== 1 || bitrateIndex === 0 || bitrateIndex === 15 || rateIndex === 3)
    return null;
  const sampleRate = mp3SampleRates[version][rateIndex];
  const bitrate = mp3Bitrates[version === 1 ? 1 : 2][bitrateIndex] * 1000;
  const samples = version === 1 ? 1152 : 576;
  const padding = (bytes[at + 2] >> 1) & 1;
  const length = Math.floor(samples / 8 * bitrate / sampleRate) + padding;
  const channels = (bytes[at + 3] >> 6) === 3 ? 1 : 2;
  if (at + length > bytes.length)
    return null;
  return {length, sampleRate, samples, channels, version};
}

// The encoder's delay a LAME (or ffmpeg) tag in the first frame gives, in samples; where the
// first frame is such a tag, it holds no sound ({tag: true}).
function mp3InfoFrame(bytes, at, frame) {
  const sideInfo = frame.version === 1 ? (frame.channels === 1 ? 17 : 32) : (frame.channels === 1 ? 9 : 17);
  const tagAt = at + 4 + sideInfo;
  const tag = String.fromCharCode(...bytes.subarray(tagAt, tagAt + 4));
  if (tag !== 'Xing' && tag !== 'Info')
    return {tag: tag === 'VBRI', delay: 0};
  const flags = bytes[tagAt + 7];
  const lameAt = tagAt + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) +
                 (flags & 8 ? 4 : 0);
  const encoder = String.fromCharCode(...bytes.subarray(lameAt, lameAt + 4));
  if (lameAt + 24 > at + frame.length || !/^(LAME|Lavf|Lavc|L3\.9)/.test(encoder))
    return {tag: true, delay: 0};
  return {tag: true, delay: (bytes[lameAt + 21] << 4) | (bytes[lameAt + 22] >> 4)};
}

// Every audio frame of an MP3 file, in order, with the format of the first; null when the bytes
// hold none. An ID3v2 tag before them is stepped over; a frame whose rate or channels differ
// from the first ends the list (a decoder could not take them in one stream).
function mp3Frames(bytes) {
  let at = 0;
  if (bytes.length >= 10 && bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33)
    at = 10 + ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f));
  while (at < bytes.length && !mp3FrameAt(bytes, at))
    ++at;
  const first = mp3FrameAt(bytes, at);
  if (!first)
    return null;
  const info = mp3InfoFrame(bytes, at, first);
  if (info.tag)
    at += first.length;
  const frames = [];
  for (let frame; (frame = mp3FrameAt(bytes, at)); at += frame.length) {
    if (frame.sampleRate !== first.sampleRate || frame.channels !== first.channels)
      break;
    frames.push({at, length: frame.length});
  }
  if (!frames.length)
    return null;
  return {frames, sampleRate: first.sampleRate, channels: first.channels, samples: first.samples,
          delay: info.delay + mp3DecoderDelay};
}

// The frames that sound over the show's [fromMs, toMs), with two before it that a decoder needs
// for the first (the bit reservoir reaches back into them): [{index, time, duration}], index in
// mp3.frames, time in
// seconds from fromMs (those before it negative, for the container to trim), the last one
// reaching to or past toMs.
function mp3FramesOver(mp3, fromMs, toMs) {
  const duration = mp3.samples / mp3.sampleRate;
  const startOf = i => (i * mp3.samples - mp3.delay) / mp3.sampleRate;
  const from = fromMs / 1000;
  const to = toMs / 1000;
  const part = [];
  let sounding = 0;
  while (sounding < mp3.frames.length && startOf(sounding) + duration <= from)
    ++sounding;
  for (let i = Math.max(0, sounding - 2); i < mp3.frames.length && startOf(i) < to; ++i)
    part.push({index: i, time: startOf(i) - from, duration});
  return part;
}
