#!/usr/bin/env bash
# tests/e2e/show_file_run.sh: the show plays its folder's show.json: a keyed flight over a further
# cloud as long as its music (6 s, or KORVAN_E2E_MUSIC_SECONDS) ends by itself after that long with
# exit code 0, with the further cloud loaded once and no word on the file; then a bad show file is
# named on the debug output, the default show plays and Escape ends it at once.
source "$(dirname "$0")/lib.sh"
need xdotool sox lame
seconds="${KORVAN_E2E_MUSIC_SECONDS:-6}"
start_xvfb 163
mkdir -p "$work/show"
cd "$work/show"
# A cloud of four points where the keyed camera looks, as the further cloud.
perl -e 'print pack("a8 V V", "harbour", 4, 16),
           map { pack("f< f< f< C4", @$_, 255, 255, 255, 0) } ([0,0,0], [1,0,0], [0,1,0], [0,0,1])' \
  >harbour.bin
sox -q -n -r 32000 -c 1 "$work/tone.wav" synth "$seconds" sine 440 vol 0.1
lame --quiet -m m -b 48 "$work/tone.wav" music.mp3
cat >show.json <<'SHOW'
{"korvan-show": 1, "length": "music", "scenes": [
  {"from": 0, "to": 1000, "cloud": "harbour.bin", "camera": {"keys": [
    {"at": 0, "eye": [0, -1, -6], "look": [0, 0, 0]},
    {"at": 4, "eye": [5, -2, -3], "look": [0, 0, 0]}]}}]}
SHOW
cd - >/dev/null

start_show
wait_for_start_line
wait_for_window
wait_for_show_end $((seconds + 20)) || fail "a ${seconds} s show did not end by itself"
ended="$(now_ms)"
echo "ended by itself $(( ended - started )) ms after the 'logo loaded' line, exit code $show_status"
[ "$show_status" = 0 ] || fail "exit code $show_status at the end of the show"
[ $(( ended - started )) -ge $(( seconds * 1000 - 200 )) ] &&
  [ $(( ended - started )) -le $(( seconds * 1000 + 3000 )) ] ||
  fail "the show lasted $(( ended - started )) ms, not about $(( seconds * 1000 ))"
lines="$(sed -n 's/^[0-9]* \(not loaded\|loaded .*\|logo loaded .*\|show.json.*\)$/\1/p' "$work/debug.log")"
[ "$lines" = $'not loaded\nnot loaded\nlogo loaded 0 x 0\nloaded 80 bytes' ] ||
  fail "debug lines: $(cat "$work/debug.log")"

printf '{"korvan-show": 1, "length": 9, "scenes": [{"from": 0, "to": 9, "cloud": "city", "camera": "city-flight",\n "opacity": -0.5}]}\n' \
  >"$work/show/show.json"
start_show
wait_for_start_line
wait_for_window
for i in $(seq 50); do grep -q "show.json" "$work/debug.log" && break; sleep 0.1; done
grep -qF "show.json: scenes[0].opacity: is negative (-0.5); levels go from 0 to 1; the default show plays" \
  "$work/debug.log" || fail "the bad show file was not named: $(cat "$work/debug.log")"
sleep 1
xdotool key Escape
wait_for_show_end 5 || fail "Escape did not end the show"
[ "$show_status" = 0 ] || fail "exit code $show_status after Escape"
echo "PASS"
