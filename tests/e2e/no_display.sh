#!/usr/bin/env bash
# tests/e2e/no_display.sh: with no display at all the show still starts and runs, without a picture:
# on SDL's own choice (its invisible offscreen driver), and when no window can be had at all.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY

for video in default x11; do
  if [ "$video" = default ]; then start_show; else start_show SDL_VIDEODRIVER=x11; fi
  sleep 2
  [ "$(awk '{ print $3 }' "/proc/$show_pid/stat" 2>/dev/null || echo gone)" != Z ] && [ -d "/proc/$show_pid" ] ||
    fail "$video: the show stopped without a display: $(cat "$work/debug.log")"
  lines="$(sed -n 's/^[0-9]* \(not loaded\|logo loaded .*\)$/\1/p' "$work/debug.log")"
  [ "$lines" = $'not loaded\nnot loaded\nlogo loaded 0 x 0' ] || fail "$video: debug lines: $(cat "$work/debug.log")"
  if [ "$video" = x11 ]; then
    grep -q ' no window: ' "$work/debug.log" || fail "x11: no 'no window' line: $(cat "$work/debug.log")"
  fi
  end_process "$show_pid"
  show_pid=""
  echo "$video: runs without a display"
done
echo "PASS"
