// web/muxer_entry.mjs: the muxer's parts the recorder uses, bundled by scripts/build-web.sh into
// muxer.js as the page's global korvanMuxer (the library comes from npm, pinned by
// web/package-lock.json).
import {
  AudioBufferSource, EncodedAudioPacketSource, EncodedPacket, Mp4OutputFormat,
  Output, StreamTarget, VideoSample, VideoSampleSource, WebMOutputFormat, canEncodeAudio, canEncodeVideo,
} from 'mediabunny';

self.korvanMuxer = {
  AudioBufferSource, EncodedAudioPacketSource, EncodedPacket, Mp4OutputFormat,
  Output, StreamTarget, VideoSample, VideoSampleSource, WebMOutputFormat, canEncodeAudio, canEncodeVideo,
};
