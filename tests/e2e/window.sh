#!/usr/bin/env bash
# tests/e2e/window.sh: the window on Xvfb (one fixed mode), and Escape ending the show at once.
source "$(dirname "$0")/lib.sh"
need xdotool xwininfo xprop xrandr
start_xvfb 100

# A window manager would have interned the hint atom; without one the window's lack of a border
# would not be written down at all.
xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0
xprop -root -remove _MOTIF_WM_HINTS

start_show
wait_for_window
sleep 0.5
info="$(xwininfo -id "$show_window")"
for expected in "Absolute upper-left X:  0" "Absolute upper-left Y:  0" "Width: 1280" "Height: 720" \
  "Border width: 0" "Map State: IsViewable"; do
  grep -qF "$expected" <<<"$info" || fail "window: no '$expected' in: $info"
done
properties="$(xprop -id "$show_window" WM_NAME _NET_WM_STATE _MOTIF_WM_HINTS)"
# The motif hints: flags 2 (decorations given), decorations 0 (none).
for expected in 'WM_NAME(STRING) = "korvan"' "_NET_WM_STATE_ABOVE" "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0,"; do
  grep -qF "$expected" <<<"$properties" || fail "window: no '$expected' in: $properties"
done
# Xvfb has no 1280x720 mode: the screen keeps its mode and the window keeps its size.
[ "$(screen_mode)" = "1920x1080 1920x1080" ] || fail "the screen changed to $(screen_mode)"

xdotool key Escape
pressed="$(now_ms)"
wait_for_show_end 1 || fail "the show still runs 1 s after Escape"
echo "Escape to exit: $(( $(now_ms) - pressed )) ms"
[ "$show_status" = 0 ] || fail "exit code $show_status after Escape"
echo "PASS"
