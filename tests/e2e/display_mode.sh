#!/usr/bin/env bash
# tests/e2e/display_mode.sh: under Xorg with real modes, 1280x720 during the show and the previous
# mode back after every way the show's process can end.
source "$(dirname "$0")/lib.sh"
need xdotool setsid
start_xorg_dummy 111
before="$(xrandr --current)"
[ "$(screen_mode)" = "1920x1080 1920x1080" ] || fail "the server starts in $(screen_mode)"

# How the show ends: a key, a signal to the show alone, or a signal to its whole process group
# (Ctrl+C in a terminal, or the terminal closing), which the watchdog must outlive.
for ending in escape TERM KILL SEGV group-INT group-HUP; do
  case "$ending" in
    group-*) start_show_as_job ;;
    *) start_show ;;
  esac
  wait_for_window
  wait_for_screen_mode "1280x720 1280x720" || fail "$ending: the screen shows $(screen_mode) during the show"
  case "$ending" in
    escape) xdotool key Escape ;;
    group-*)
      [ "$(ps -o pgid= -p "$show_pid" | tr -d ' ')" = "$show_pid" ] || fail "$ending: the show leads no group"
      kill -"${ending#group-}" -- "-$show_pid"
      ;;
    *) kill -"$ending" "$show_pid" ;;
  esac
  wait_for_show_end 5 || fail "$ending: the show did not end"
  [ "$ending" != escape ] || [ "$show_status" = 0 ] || fail "escape: exit code $show_status"
  wait_for_screen_mode "1920x1080 1920x1080" || fail "$ending: the screen stays at $(screen_mode)"
  [ "$(xrandr --current)" = "$before" ] || fail "$ending: the outputs differ from before: $(xrandr --current)"
  echo "$ending: 1280x720 during the show, the previous mode back after it"
done
echo "PASS"
