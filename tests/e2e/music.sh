#!/usr/bin/env bash
# tests/e2e/music.sh: the soundtrack starts with the show, plays once, and its absence is silent.
source "$(dirname "$0")/lib.sh"
need xdotool sox lame
start_xvfb 101

# Peak amplitude (0 to 1) of the disk audio driver's output from second $2 on, for $3 seconds.
# The show opens the device as 44.1 kHz 16-bit stereo.
peak() {
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n trim "$2" "$3" stat 2>&1 |
    awk '/^Maximum amplitude/ { print $3 }'
}

# Waits until the disk driver has written $2 seconds of sound (it writes in real time).
wait_for_sound() {
  local bytes i
  bytes="$(awk -v s="$2" 'BEGIN { printf "%d", s * 44100 * 4 }')"
  for i in $(seq 100); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$bytes" ] && return 0
    sleep 0.1
  done
  fail "less than $2 s of sound was written to $1"
}

# Tones at 440 Hz, half scale, made into the show's music file.
make_music() {
  sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth "$1" sine 440 vol 0.5
  lame --quiet "$work/tone.wav" "$work/show/music.mp3"
}
mkdir -p "$work/show"

# Three seconds of music: it sounds at once, and the show does not wait for it before its loop.
make_music 3
start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/long.raw"
wait_for_window
wait_for_sound "$work/long.raw" 0.5
xdotool key Escape
pressed="$(now_ms)"
wait_for_show_end 3 || fail "Escape did not end the show within 3 s while the music played"
echo "Escape to exit while the music plays: $(( $(now_ms) - pressed )) ms"
[ "$show_status" = 0 ] || fail "exit code $show_status with music"
started="$(peak "$work/long.raw" 0 0.3)"
echo "peak in the first 0.3 s: $started"
awk -v p="$started" 'BEGIN { exit !(p > 0.3) }' || fail "the music did not start (peak $started)"

# Half a second of music is played once: silence follows it.
make_music 0.5
start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/short.raw"
wait_for_window
wait_for_sound "$work/short.raw" 1.3
playing="$(peak "$work/short.raw" 0 0.4)"
after="$(peak "$work/short.raw" 0.8 0.5)"
echo "peak while playing: $playing, after the music: $after"
awk -v p="$playing" 'BEGIN { exit !(p > 0.3) }' || fail "the music did not start (peak $playing)"
awk -v p="$after" 'BEGIN { exit !(p == 0) }' || fail "the music plays on after its end (peak $after)"
xdotool key Escape
wait_for_show_end 3 || fail "Escape did not end the show after the music"
[ "$show_status" = 0 ] || fail "exit code $show_status after the music"

# Without the file the device stays open and silent, and the show runs as before.
rm "$work/show/music.mp3"
start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/silence.raw"
wait_for_window
wait_for_sound "$work/silence.raw" 1
silent="$(peak "$work/silence.raw" 0 1)"
[ "$silent" = 0.000000 ] || fail "sound without music.mp3 (peak $silent)"
xdotool key Escape
wait_for_show_end 3 || fail "Escape did not end the show without music"
[ "$show_status" = 0 ] || fail "exit code $show_status without music"
echo "PASS"
