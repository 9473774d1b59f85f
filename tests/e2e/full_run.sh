#!/usr/bin/env bash
# tests/e2e/full_run.sh: the show left alone from start to end, with no data files, under Xorg with
# real modes: its debug lines, the switched mode, the grey at about 45 s, the end by itself after
# 58 s with exit code 0, and the previous mode back afterwards.
source "$(dirname "$0")/lib.sh"
need xwd ffmpeg xwininfo od
start_xorg_dummy 110
before="$(xrandr --current)"

start_show
wait_for_start_line
wait_for_window
wait_for_screen_mode "1280x720 1280x720" || fail "the screen shows $(screen_mode) during the show"
info="$(xwininfo -id "$show_window")"
for expected in "Absolute upper-left X:  0" "Absolute upper-left Y:  0" "Width: 1280" "Height: 720"; do
  grep -qF "$expected" <<<"$info" || fail "window: no '$expected' in: $info"
done

# The third scene clears to grey level p = (elapsed - 38000) / 20000.
sleep "$(awk -v ms=$(( started + 45000 - $(now_ms) )) 'BEGIN { print (ms > 0 ? ms : 0) / 1000 }')"
shot_begin="$(now_ms)"
xwd -root -silent >"$work/shot.xwd"
shot_end="$(now_ms)"
ffmpeg -nostdin -loglevel error -i "$work/shot.xwd" -vf crop=1280:720:0:0 -pix_fmt rgb24 -f rawvideo \
  -y "$work/shot.rgb"
colours="$(od -An -v -tu1 -w3 "$work/shot.rgb" | sort | uniq -c)"
[ "$(wc -l <<<"$colours")" = 1 ] || fail "the picture at 45 s is not one colour: $(head -n 5 <<<"$colours")"
read -r count red green blue <<<"$colours"
[ "$count" = 921600 ] && [ "$red" = "$green" ] && [ "$green" = "$blue" ] ||
  fail "the picture at 45 s is not grey: $colours"
# The clock starts a little after the 'logo loaded' line and the last shown frame is a little older
# than the capture: allow 1 s before the capture began, none after it ended, and 1 level of rounding.
range="$(awk -v a=$(( shot_begin - started - 1000 )) -v b=$(( shot_end - started )) 'BEGIN {
  lo = 255 * (a - 38000) / 20000; hi = 255 * (b - 38000) / 20000
  printf "%d %d", int(lo) - 1, int(hi) + 2 }')"
read -r lowest highest <<<"$range"
echo "grey at $(( shot_begin - started ))-$(( shot_end - started )) ms: $red (allowed $lowest..$highest)"
[ "$red" -ge "$lowest" ] && [ "$red" -le "$highest" ] || fail "grey $red, not in $lowest..$highest"

wait_for_show_end 30 || fail "the show did not end by itself"
ended="$(now_ms)"
echo "ended by itself $(( ended - started )) ms after the 'logo loaded' line, exit code $show_status"
[ "$show_status" = 0 ] || fail "exit code $show_status at the end of the show"
[ $(( ended - started )) -ge 57800 ] && [ $(( ended - started )) -le 61000 ] ||
  fail "the show lasted $(( ended - started )) ms, not about 58000"
wait_for_screen_mode "1920x1080 1920x1080" || fail "the screen stays at $(screen_mode) after the end"
[ "$(xrandr --current)" = "$before" ] || fail "the outputs differ from before: $(xrandr --current)"

# With no data files: two clouds not loaded, and a logo of no size.
lines="$(sed -n 's/^[0-9]* \(not loaded\|logo loaded .*\)$/\1/p' "$work/debug.log")"
[ "$lines" = $'not loaded\nnot loaded\nlogo loaded 0 x 0' ] || fail "debug lines: $(cat "$work/debug.log")"
echo "PASS"
