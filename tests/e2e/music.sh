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

# One second of a 440 Hz tone at half scale.
mkdir -p "$work/show"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 1 sine 440 vol 0.5
lame --quiet "$work/tone.wav" "$work/show/music.mp3"

start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
wait_for_window
sleep 2.5
[ "$(stat -c %s "$work/sound.raw")" -ge $(( 2 * 44100 * 4 )) ] || fail "less than 2 s of sound was written"
# The disk driver writes in real time: the tone in the first second, silence once it has played.
started="$(peak "$work/sound.raw" 0 1)"
after="$(peak "$work/sound.raw" 1.5 0.5)"
echo "peak while playing: $started, after the tone: $after"
awk -v p="$started" 'BEGIN { exit !(p > 0.3) }' || fail "the music did not start (peak $started)"
awk -v p="$after" 'BEGIN { exit !(p == 0) }' || fail "the music plays on after its end (peak $after)"
xdotool key Escape
wait_for_show_end 2 || fail "Escape did not end the show with music"
[ "$show_status" = 0 ] || fail "exit code $show_status with music"

# Without the file the device stays open and silent, and the show runs as before.
rm "$work/show/music.mp3"
start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/silence.raw"
wait_for_window
sleep 1.5
silent="$(peak "$work/silence.raw" 0 1)"
[ "$silent" = 0.000000 ] || fail "sound without music.mp3 (peak $silent)"
xdotool key Escape
wait_for_show_end 2 || fail "Escape did not end the show without music"
[ "$show_status" = 0 ] || fail "exit code $show_status without music"
echo "PASS"
