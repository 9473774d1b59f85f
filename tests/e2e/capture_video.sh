#!/usr/bin/env bash
# tests/e2e/capture_video.sh: a one-second capture is an H.264 video of 30 frames with the music;
# the frames ffmpeg is fed are exactly the stills of their moments; with no data files the video
# still comes out, with a silent track. Usage: capture_video.sh PATH_TO_KORVAN_CAPTURE
set -euo pipefail
. "$(dirname "$0")/capture_lib.sh" "$1"
stream() {  # file stream-selector entries
  ffprobe -v error -count_frames -select_streams "$2" -show_entries "stream=$3" \
    -of default=noprint_wrappers=1 "$1"
}

# Music that is silent for 10 s and then sounds: the capture from 9.5 s must start silent and
# sound from its middle on.
sox -q -n -r 44100 -c 2 "$work/quiet.wav" trim 0 10
sox -q -n -r 44100 -c 2 "$work/tone.wav" synth 3 sine 440 vol 0.5
sox -q "$work/quiet.wav" "$work/tone.wav" "$work/music.wav"
lame --quiet "$work/music.wav" music.mp3

run --fps 30 --from 9.5 --to 10.5 --out "$work/one.mp4"
video=$(stream "$work/one.mp4" v codec_name,width,height,pix_fmt,nb_read_frames | tr '\n' ' ')
[ "$video" = "codec_name=h264 width=1280 height=720 pix_fmt=yuv420p nb_read_frames=30 " ] ||
  fail "video stream: $video"
audio=$(stream "$work/one.mp4" a codec_name | tr '\n' ' ')
[ "$audio" = "codec_name=aac " ] || fail "audio stream: $audio"
# The music is cut to the captured second.
seconds=$(stream "$work/one.mp4" a duration | sed 's/duration=//')
awk -v d="$seconds" 'BEGIN { exit !(d > 0.95 && d < 1.05) }' || fail "audio lasts $seconds s"
loudness() {  # file start length: the RMS level of that stretch of the sound, 0 to 1
  ffmpeg -v error -ss "$2" -t "$3" -i "$1" -map 0:a:0 -ac 1 -ar 44100 -f wav - |
    sox -t wav - -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'
}
quiet=$(loudness "$work/one.mp4" 0 0.4)
loud=$(loudness "$work/one.mp4" 0.6 0.4)
awk -v q="$quiet" -v l="$loud" 'BEGIN { exit !(q < 0.01 && l > 0.1) }' ||
  fail "the sound is not cut to the range: RMS $quiet in its first 0.4 s, $loud after 0.6 s"
grep -q "captured 30 frames" "$work/log" || fail "no summary line: $(cat "$work/log")"

# What goes down the pipe, kept by a stand-in ffmpeg: each frame is its moment's still, top row
# first, whole, in order.
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<'STANDIN'
#!/bin/sh
case " $* " in *" null "*) exit 0 ;; esac
exec cat >"$RAW_FRAMES"
STANDIN
chmod +x "$work/bin/ffmpeg"
RAW_FRAMES="$work/frames.rgb" PATH="$work/bin:$PATH" \
  run --fps 10 --from 17.8 --to 18.2 --out "$work/raw.mp4"
frame_bytes=$((1280 * 720 * 3))
size=$(stat -c %s "$work/frames.rgb")
[ "$size" = $((4 * frame_bytes)) ] || fail "4 raw frames expected, got $size bytes"
for k in 0 1 2 3; do
  moment=$(awk -v k="$k" 'BEGIN { printf "%.1f", 17.8 + k / 10 }')
  run --at "$moment" --out "$work/still.png"
  dd if="$work/frames.rgb" of="$work/frame.rgb" bs="$frame_bytes" skip="$k" count=1 status=none
  convert -size 1280x720 -depth 8 "rgb:$work/frame.rgb" "$work/frame.png"
  [ "$(compare -metric AE "$work/frame.png" "$work/still.png" null: 2>&1)" = "0" ] ||
    fail "raw frame $k differs from the still at $moment s"
done

# No data files at all: the show's black and grey frames, and a silent track.
mkdir "$work/empty"
cd "$work/empty"
run --fps 30 --from 57.5 --to 58 --out "$work/empty.mp4"
grep -q "silent" "$work/log" || fail "no word of the silent track: $(cat "$work/log")"
[ "$(stream "$work/empty.mp4" v nb_read_frames)" = "nb_read_frames=15" ] || fail "15 frames expected"
[ "$(stream "$work/empty.mp4" a codec_name)" = "codec_name=aac" ] || fail "no silent track"

# A music.mp3 that does not decode is no soundtrack either, as in the show.
echo "not an mp3" >music.mp3
run --fps 30 --from 57.9 --to 58 --out "$work/broken.mp4"
grep -q "silent" "$work/log" || fail "no word of the silent track: $(cat "$work/log")"
[ "$(stream "$work/broken.mp4" a codec_name)" = "codec_name=aac" ] || fail "no silent track"

[ "$failures" = 0 ] || exit 1
echo "video capture: all checks passed"
