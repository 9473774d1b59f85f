#!/usr/bin/env bash
# tests/e2e/cpu_window.sh: the show drawn by the CPU renderer (KORVAN_RENDERER=cpu) on Xvfb:
# the window shows the first scene's picture as korvan-capture draws it at that moment, the
# debug lines are the usual ones, and Escape ends it with exit code 0.
# Usage: cpu_window.sh PATH_TO_KORVAN PATH_TO_KORVAN_CAPTURE
source "$(dirname "$0")/lib.sh"
need xdotool xwd convert compare perl sox lame
capture="$(realpath "$2")"
start_xvfb 160
"$(dirname "$0")/capture_fixture.sh" "$work/show" >/dev/null

start_show KORVAN_RENDERER=cpu
wait_for_start_line
wait_for_window

# About 8 s in: the tower turning and the logo growing, on black.
sleep "$(awk -v ms=$(( started + 8000 - $(now_ms) )) 'BEGIN { print (ms > 0 ? ms : 0) / 1000 }')"
shot_begin="$(now_ms)"
xwd -root -silent >"$work/shot.xwd"
shot_end="$(now_ms)"
convert "$work/shot.xwd" -crop 1280x720+0+0 +repage "$work/shot.png"

xdotool key Escape
wait_for_show_end 2 || fail "the show still runs 2 s after Escape"
[ "$show_status" = 0 ] || fail "exit code $show_status after Escape"
lines="$(sed -n 's/^[0-9]* \(loaded .*\|not loaded\|logo loaded .*\)$/\1/p' "$work/debug.log")"
[ "$lines" = $'loaded 32016 bytes\nloaded 32016 bytes\nlogo loaded 48 x 48' ] ||
  fail "debug lines: $(cat "$work/debug.log")"

# The moment on screen, found by korvan-capture's stills: the clock starts about when the 'logo
# loaded' line is logged (give or take the logging's own delay) and the frame on screen is a
# little older than the shot, so the moment lies within this stretch. First every 20 ms of it, then every millisecond around the nearest;
# one of those must be the screen's picture exactly.
seconds() { echo "$(($1 / 1000)).$(printf %03d $(($1 % 1000)))"; }
best="" best_ms=""
nearest_still() {  # FPS FROM_MS TO_MS: best and best_ms become the closest still and its moment
  local folder="$work/stills-$1" step=$((1000 / $1)) still differing k
  (cd "$work/show" && "$capture" --fps "$1" --from "$(seconds "$2")" --to "$(seconds "$3")" \
    --out "$folder") 2>"$work/capture.log" || fail "korvan-capture failed: $(cat "$work/capture.log")"
  best=""
  for still in "$folder"/frame-*.png; do
    differing="$(compare -metric AE "$work/shot.png" "$still" null: 2>&1)" || true
    k="${still##*frame-}"
    k=$((10#${k%.png}))
    if [ -z "$best" ] || [ "${differing%%.*}" -lt "$best" ]; then
      best="${differing%%.*}"
      best_ms=$(( ($2 + step - 1) / step * step + k * step ))  # FPS divides 1000
    fi
  done
}
from=$(( shot_begin - started - 800 ))
[ "$from" -gt 0 ] || from=1
nearest_still 50 "$from" $(( shot_end - started + 400 ))
nearest_still 1000 $(( best_ms - 20 )) $(( best_ms + 21 ))
lit="$(convert "$work/shot.png" -fx 'r + g + b > 0' -format '%[fx:round(mean*w*h)]' info:)"
echo "the screen $(( shot_begin - started )) ms after 'logo loaded': $lit pixels lit, the picture" \
  "of $best_ms ms but for $best pixels"
[ "$lit" -ge 1000 ] || fail "the picture shows only $lit lit pixels"
[ "$best" = 0 ] || fail "no moment's still matches the screen (the nearest differs in $best pixels)"
echo "PASS"
