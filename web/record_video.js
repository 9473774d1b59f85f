// web/record_video.js: the show recorded as a video file in the page: each frame drawn at its own
// moment by the module (never the clock), encoded by the browser (WebCodecs: H.264 in MP4 where
// it has it, else VP9 in WebM), with the music of the same part, muxed by muxer.js.
'use strict';

const recordSize = {width: 1280, height: 720};
// The frame rates offered, the first one chosen unless told.
const recordRates = [30, 24, 25, 50, 60];
// Bits a second for each pixel a second, by codec: the 1-pixel points lose much at lower rates
// (H.264 at 0.6 and VP9 at 1.4 came out below korvan-capture's MP4, x264's CRF 18).
const recordBitsPerPixel = {avc: 0.9, vp9: 1.8};
// Seconds between key frames, where a player can start or seek to.
const recordKeyFrameSeconds = 2;

// The first moment of frame k at fps frames a second, in ms, as korvan-capture has it.
function recordFrameMs(k, fps) {
  return Math.floor(k * 1000 / fps);
}

// The frames whose moments lie in [fromMs, toMs): {first, count}.
function recordFrames(fromMs, toMs, fps) {
  const firstFrom = ms => Math.ceil(ms * fps / 1000);
  const first = firstFrom(fromMs);
  return {first, count: Math.max(0, firstFrom(toMs) - first)};
}

function recordBitrate(codec, fps) {
  return Math.round(recordBitsPerPixel[codec] * recordSize.width * recordSize.height * fps);
}

// WebKitGTK brings its media framework up with the first audio decoding; a video encoder asked
// for before it crashes WebKitGTK's web process. A short WAV decoded first does it.
async function wakeMediaFramework() {
  const wav = new DataView(new ArrayBuffer(46));
  const text = (at, chars) => [...chars].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF'); wav.setUint32(4, 38, true); text(8, 'WAVEfmt '); wav.setUint32(16, 16, true);
  wav.setUint16(20, 1, true); wav.setUint16(22, 1, true); wav.setUint32(24, 8000, true);
  wav.setUint32(28, 16000, true); wav.setUint16(32, 2, true); wav.setUint16(34, 16, true);
  text(36, 'data'); wav.setUint32(40, 2, true);
  try {
    await new OfflineAudioContext(1, 1, 44100).decodeAudioData(wav.buffer);
  } catch {
    // A browser that cannot decode it has no such framework to wake.
  }
}

// What this browser records with: {video: 'avc' or 'vp9', container: 'mp4' or 'webm', opus:
// whether it encodes Opus}, or {why} where it has no encoder for either codec.
async function recordingFormat() {
  if (typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined' || !self.korvanMuxer)
    return {why: 'this browser has no video encoder (WebCodecs)'};
  // WebKitGTK (2.50) offers VP9 and Opus, but its web process crashes a few frames into a recording
  // with sound, and its VP9 takes no notice of the bit rate asked for: no test of what it can
  // encode tells, so it is known by its name (Safari's own encoders are another matter).
  if (browserIsWebKitGtk())
    return {why: 'this browser (WebKitGTK) crashes as it encodes a recording'};
  await wakeMediaFramework();
  const {canEncodeVideo, canEncodeAudio} = korvanMuxer;
  const opus = typeof AudioEncoder !== 'undefined' &&
    await canEncodeAudio('opus', {numberOfChannels: 2, sampleRate: 48000}).catch(() => false);
  for (const [video, container] of [['avc', 'mp4'], ['vp9', 'webm']]) {
    if (await canEncodeVideo(video, {...recordSize, bitrate: recordBitrate(video, 30)}).catch(() => false))
      return {video, container, opus};
  }
  return {why: 'this browser has no H.264 or VP9 video encoder'};
}

// The module's pixels of a recorded frame as a VideoFrame (which copies them). A view of shared
// memory (the threaded module's) is copied into memory of its own first: not every browser
// makes a VideoFrame of shared memory.
function recordedVideoFrame(korvan, pixels, init, own) {
  const memory = korvan.wasmMemory ? korvan.wasmMemory.buffer : korvan.HEAPU8.buffer;
  let rgba = new Uint8Array(memory, pixels, recordSize.width * recordSize.height * 4);
  if (!(memory instanceof ArrayBuffer)) {
    own.set(rgba);
    rgba = own;
  }
  return new VideoFrame(rgba, init);
}

// The music's frames over [fromMs, toMs) carried into the MP4 as they are (MP3 in MP4 plays in
// every player that plays the video); false when the music is no MP3 this can read.
async function addCarriedMusic(output, musicBytes, fromMs, toMs) {
  const mp3 = musicBytes && mp3Frames(musicBytes);
  if (!mp3)
    return null;
  const {EncodedAudioPacketSource, EncodedPacket} = korvanMuxer;
  const source = new EncodedAudioPacketSource('mp3');
  output.addAudioTrack(source);
  const decoderConfig = {codec: 'mp3', sampleRate: mp3.sampleRate, numberOfChannels: mp3.channels};
  return async () => {
    let first = true;
    for (const {index, time, duration} of mp3FramesOver(mp3, fromMs, toMs)) {
      const {at, length} = mp3.frames[index];
      const packet = new EncodedPacket(musicBytes.subarray(at, at + length), 'key', time, duration);
      await source.add(packet, first ? {decoderConfig} : undefined);
      first = false;
    }
    source.close();
  };
}

// The music of [fromMs, toMs) (silence where it has none; music the page decoded) encoded as
// Opus by the browser, at the 48 kHz Opus works at (resampled by the muxer).
async function addEncodedMusic(output, music, fromMs, toMs) {
  const {AudioBufferSource} = korvanMuxer;
  const source = new AudioBufferSource({codec: 'opus', bitrate: 160000, transform: {sampleRate: 48000}});
  output.addAudioTrack(source);
  return async () => {
    const rate = music ? music.sampleRate : 48000;
    const from = Math.round(fromMs * rate / 1000);
    const length = Math.max(1, Math.round(toMs * rate / 1000) - from);
    const part = new AudioBuffer({length, sampleRate: rate, numberOfChannels: 2});
    for (let channel = 0; music && channel < 2; ++channel) {
      const samples = music.getChannelData(Math.min(channel, music.numberOfChannels - 1));
      part.copyToChannel(samples.subarray(from, from + length), channel);
    }
    await source.add(part);
    source.close();
  };
}

// A frame's turn given back to the page (its controls, its progress bar), by a message rather
// than a timer: a hidden tab's timers are held back to once a second, its messages are not.
function recordTurn() {
  return new Promise(done => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done();
    channel.port2.postMessage(null);
  });
}

// Where the muxer writes the file: into one buffer made as large as the file is expected to be,
// each part where it goes (a later one may write over an earlier one's bytes), grown by a quarter
// where the file comes out larger; the file is a view of it. Parts kept and put together at the
// end, or a buffer grown by doubling, would hold up to twice the file.
function fileWriter(expectedBytes) {
  let file = new Uint8Array(expectedBytes);
  let size = 0;
  const target = new korvanMuxer.StreamTarget(new WritableStream({
    write({data, position}) {
      const end = position + data.length;
      if (end > file.length) {
        const larger = new Uint8Array(Math.max(end, Math.ceil(file.length * 1.25)));
        larger.set(file.subarray(0, size));
        file = larger;
      }
      file.set(data, position);
      size = Math.max(size, end);
    },
  }));
  return {target, bytes: () => file.subarray(0, size)};
}

// Whether an error is the browser running out of memory.
function outOfMemory(error) {
  return error instanceof RangeError || /memory|allocat/i.test(String(error && error.message));
}

// Records [fromMs, toMs) of the show at fps: {bytes, type, name} of the file, or {why} when it
// could not be made (nothing of it kept). show gives {korvan, musicBytes, music} (the music's
// file and its decoded sound); format is
// recordingFormat()'s; progress(done, count) follows each frame; stopped() true ends it early.
async function recordVideo(show, format, {fps, fromMs, toMs}, progress, stopped) {
  const {korvan, musicBytes, music} = show;
  const {Output, Mp4OutputFormat, WebMOutputFormat, VideoSampleSource, VideoSample} = korvanMuxer;
  const frames = recordFrames(fromMs, toMs, fps);
  if (!frames.count)
    return {why: 'the part holds no frame'};
  // The video at its bit rate and the sound at its (MP3 at up to 320 kbit/s), a tenth more.
  const seconds = frames.count / fps;
  const bitrate = recordBitrate(format.video, fps);
  const written = fileWriter(Math.ceil((bitrate + 320000) * seconds / 8 * 1.1) + (1 << 20));
  // The MP4's index after its frames, so that the muxer holds no second copy of them.
  const output = new Output({
    format: format.container === 'mp4' ? new Mp4OutputFormat({fastStart: false}) : new WebMOutputFormat(),
    target: written.target,
  });
  const video = new VideoSampleSource({
    codec: format.video, bitrate, keyFrameInterval: recordKeyFrameSeconds,
    latencyMode: 'quality',
  });
  output.addVideoTrack(video, {frameRate: fps});
  const carried = format.container === 'mp4' ? await addCarriedMusic(output, musicBytes, fromMs, toMs) : null;
  const addMusic = carried || (format.opus ? await addEncodedMusic(output, music, fromMs, toMs) : null);
  try {
    await output.start();
    // The sound first, whole: it is small beside the frames.
    if (addMusic)
      await addMusic();
    const own = new Uint8Array(recordSize.width * recordSize.height * 4);
    for (let i = 0; i < frames.count; ++i) {
      if (stopped()) {
        await output.cancel();
        return {why: 'cancelled'};
      }
      const pixels = korvan._korvan_record_frame(recordFrameMs(frames.first + i, fps), i === 0 ? 1 : 0);
      const frame = recordedVideoFrame(korvan, pixels, {
        format: 'RGBX', codedWidth: recordSize.width, codedHeight: recordSize.height,
        timestamp: Math.round(i * 1e6 / fps), duration: Math.round(1e6 / fps),
      }, own);
      const sample = new VideoSample(frame);
      try {
        await video.add(sample);
      } finally {
        sample.close();
        frame.close();
      }
      progress(i + 1, frames.count);
      await recordTurn();
    }
    video.close();
    await output.finalize();
  } catch (error) {
    await output.cancel().catch(() => {});
    if (outOfMemory(error))
      return {why: 'the browser ran out of memory for it: nothing was saved'};
    return {why: `the browser's encoder failed (${error && error.message || error}): nothing was saved`};
  }
  const type = format.container === 'mp4' ? 'video/mp4' : 'video/webm';
  return {bytes: written.bytes(), type, name: `korvan.${format.container}`};
}
