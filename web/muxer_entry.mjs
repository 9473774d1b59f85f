// web/muxer_entry.mjs: the muxer's parts the recorder uses, bundled by scripts/build-web.sh into
// muxer.js as the page's global korvanMuxer (the library comes from npm, pinned by
// web/package-lock.json).
import {
  AudioBufferSource, BufferTarget, EncodedAudioPacketSource, EncodedPacket, Mp4OutputFormat,
  Output, VideoSample, VideoSampleSource, WebMOutputFormat, canEncodeAudio, canEncodeVideo,
} from 'mediabunny';

self.korvanMuxer = {
  AudioBufferSource, BufferTarget, EncodedAudioPacketSource, EncodedPacket, Mp4OutputFormat,
  Output, VideoSample, VideoSampleSource, WebMOutputFormat, canEncodeAudio, canEncodeVideo,
};
