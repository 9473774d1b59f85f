#!/usr/bin/env bash
# tests/wine_test.sh: korvan.exe under Wine on Xvfb: exit codes, debug lines, window, picture,
# display mode and sound. Usage: tests/wine_test.sh path/to/korvan.exe
#
# Short runs on a plain X screen, each ended with Escape: a folder with no data files, then one
# with small fixture files, with a sound sink (drawn on the CPU) and then without one (by GL).
# Alongside them, one full-length run in a Wine virtual desktop with a sound sink of its own. The
# sinks are PulseAudio null sinks, one daemon each, so that what is recorded comes from one run
# only.
set -uo pipefail

exe="$(realpath "${1:?usage: $0 path/to/korvan.exe}")"
build="$(dirname "$exe")"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-wine.XXXXXX")"
started_at=$SECONDS
source "$(dirname "$0")/wine_lib.sh"

# ---- cleaning up: every process this script started, even when it fails half-way

plain_display=""
desktop_display=""
pulse_pids=()
full_length_pid=""
prefix_folder=""

cleanup() {
  local pid
  # The full-length run's own children first (a sleep, parec), then the run itself.
  if [ -n "$full_length_pid" ]; then
    pkill -P "$full_length_pid" 2>/dev/null
    kill "$full_length_pid" 2>/dev/null
  fi
  stop_wine
  for pid in $(cat "$work/parec.pid" 2>/dev/null) "${pulse_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  stop_xvfbs
  rm -rf "$prefix_folder"
  remove_work_folder
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the exe itself

system_dlls=" advapi32.dll gdi32.dll glu32.dll kernel32.dll msvcrt.dll opengl32.dll user32.dll winmm.dll "
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')"
foreign=""
for dll in $imports; do
  [[ "$system_dlls" == *" $dll "* ]] || foreign="$foreign $dll"
done
check "korvan.exe imports only system DLLs ($(echo $imports))" test -n "$imports" -a -z "$foreign"

# ---- fixture folders

empty="$work/empty"
fixture="$work/fixture"
mkdir -p "$empty" "$fixture"
# The tower: nine red points around the spot the first scene's camera looks at.
perl -e 'my @p; for my $x (-0.25, 0, 0.25) { for my $y (1.5, 1.75, 2.0) {
           push @p, pack("f< f< f< C4", $x, $y, 2.0, 255, 0, 0, 0) } }
         print pack("a8 V V", "tower", scalar(@p), 16), @p' >"$fixture/tower.bin"
# The city: four green points, the first record 8 bytes after the header.
perl -e 'my @p = map { pack("f< f< f< C4", @$_, 0, 255, 0, 0) } ([0,0,0], [0,1,0], [0,0,1], [1,0,0]);
         print pack("a8 V V", "city", scalar(@p), 24), "\0" x 8, @p' >"$fixture/tokyo.bin"
convert -size 4x2 xc:white "PNG32:$fixture/logo.png"
sox -q -n -r 44100 -c 2 "$work/tone.wav" synth 6 sine 440 vol 0.5 &&
  lame --quiet "$work/tone.wav" "$fixture/music.mp3"
# The fixture with a show file: 4 s over a further cloud (the tower's points again), its camera
# still at the tower scene's first place; and with a show file that cannot be played.
keyed="$work/keyed"
bad_show="$work/bad-show"
mkdir -p "$keyed" "$bad_show"
cp "$fixture"/* "$keyed/"
cp "$fixture"/* "$bad_show/"
cp "$fixture/tower.bin" "$keyed/harbour.bin"
printf '%s\n' '{"korvan-show": 1, "length": 4, "scenes": [{"from": 0, "to": 4, "cloud": "harbour.bin",' \
  ' "opacity": 0.75, "camera": {"keys": [{"at": 0, "eye": [-3, 1, 0], "look": [0, 1.75, 2], "up": [0, -1, 1]}]}}]}' \
  >"$keyed/show.json"
printf '%s\n' '{"korvan-show": 2, "length": 4, "scenes": []}' >"$bad_show/show.json"

# ---- displays, sound server and Wine prefixes of our own

start_xvfb plain_display 120 139 || { fail "no free X display from :120 to :139"; exit 1; }
start_xvfb desktop_display 120 139 || { fail "no second free X display from :120 to :139"; exit 1; }

# start_pulse NAME: a PulseAudio daemon with one null sink, korvan_sink, reached at
# unix:$work/pulse-NAME/native; nothing of it outside that folder.
start_pulse() {
  local dir="$work/pulse-$1"
  mkdir -p "$dir"
  HOME="$dir" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=korvan_sink" >"$dir/log" 2>&1 &
  pulse_pids+=("$!")
}
sink_ready() { pactl -s "$1" info >/dev/null 2>&1; }
printf 'autospawn = no\n' >"$work/pulse-client.conf"
export PULSE_CLIENTCONFIG="$work/pulse-client.conf"
start_pulse desktop
start_pulse fixture
desktop_sink="unix:$work/pulse-desktop/native"
fixture_sink="unix:$work/pulse-fixture/native"
no_sink="unix:$work/no-sound-server"

template="$build/wine-prefix"
make_prefix_template "$template" "$plain_display"
prefix_folder="$(mktemp -d "$build/wine-run.XXXXXX")"
plain_prefix="$prefix_folder/plain"
desktop_prefix="$prefix_folder/desktop"
copy_prefix "$template" "$plain_prefix" && copy_prefix "$template" "$desktop_prefix" ||
  { fail "could not copy the Wine prefix"; exit 1; }

# ---- running the show

window_geometry() {  # window_geometry DISPLAY WINDOW: "x,y WIDTHxHEIGHT"
  DISPLAY="$1" xdotool getwindowgeometry "$2" |
    awk '/Position:/ { pos = $2 } /Geometry:/ { size = $2 } END { print pos, size }'
}

desktop_geometry() {  # desktop_geometry DISPLAY: the geometry of each Wine desktop window
  local window
  for window in $(DISPLAY="$1" xdotool search --name ' - Wine desktop$' 2>/dev/null); do
    window_geometry "$1" "$window" 2>/dev/null
  done
}

desktop_has_size() {  # desktop_has_size DISPLAY GEOMETRY
  desktop_geometry "$1" | grep -qx "$2"
}

screenshot() {  # screenshot DISPLAY FILE: the top-left 1280 x 720 of the screen
  DISPLAY="$1" import -window root -crop 1280x720+0+0 +repage "$2"
}

# ---- the full-length run, in a virtual desktop with a sound sink, alongside the short runs

full_length_run() {
  local name=desktop display="$desktop_display" prefix="$desktop_prefix"
  # A desktop set in the registry, rather than explorer /desktop=, so that wine hands back the
  # exe's own exit code instead of explorer's.
  DISPLAY="$display" WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine\Explorer' \
    /v Desktop /d korvan_desktop /f >/dev/null 2>&1
  DISPLAY="$display" WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine\Explorer\Desktops' \
    /v korvan_desktop /d 1920x1080 /f >/dev/null 2>&1
  if ! wait_for 10 sink_ready "$desktop_sink"; then
    fail "$name: the PulseAudio null sink did not start"
    return
  fi
  parec -s "$desktop_sink" -d korvan_sink.monitor --format=s16le --rate=44100 --channels=2 \
    >"$work/desktop.raw" 2>"$work/parec.log" &
  local parec_pid=$!
  echo "$parec_pid" >"$work/parec.pid"
  start_show "$name" "$prefix" "$display" "$fixture" "$desktop_sink"
  if ! wait_for 60 has_window "$display"; then
    fail "$name: no korvan window within 60 s"
    return
  fi
  local shown=$SECONDS

  # In a virtual desktop the mode switch is seen as the desktop window taking the new size. Wine
  # may make that window anew while it switches, so it is looked up afresh on every try.
  if wait_for 15 desktop_has_size "$display" "0,0 1280x720"; then
    pass "$name: the display mode switched: the desktop is now 1280x720"
  else
    fail "$name: the display mode did not switch: desktop '$(desktop_geometry "$display")'"
  fi


  sleep 8
  kill "$parec_pid" 2>/dev/null && wait "$parec_pid" 2>/dev/null
  rm -f "$work/parec.pid"
  local rms
  rms="$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/desktop.raw" -n stat 2>&1 |
    awk '/RMS +amplitude/ { print $3 }')"
  check "$name: the recorded soundtrack is not silent (RMS ${rms:-none} of $(stat -c %s "$work/desktop.raw") bytes)" \
    awk -v rms="${rms:-0}" 'BEGIN { exit !(rms > 0.05) }'

  # About 45 s in, the last scene is on: the background is grey p = (elapsed - 38000) / 20000.
  # The first frame comes a few seconds after the window (assets, the media device).
  local wait_more=$((47 - (SECONDS - shown)))
  [ $wait_more -gt 0 ] && sleep $wait_more
  local shot_begin shot_ms corners
  shot_begin=$(date +%s%3N)
  screenshot "$display" "$work/desktop-45s.png"
  shot_ms=$(( (shot_begin + $(date +%s%3N)) / 2 ))
  corners="$(convert "$work/desktop-45s.png" \
    -format '%[fx:round(255*p{4,4}.r)] %[fx:round(255*p{4,4}.g)] %[fx:round(255*p{4,4}.b)] %[fx:round(255*p{1275,715}.r)] %[fx:round(255*p{1275,715}.g)] %[fx:round(255*p{1275,715}.b)]' info:)"

  if ! wait_for 60 test -f "$work/$name.rc"; then
    fail "$name: still running $((SECONDS - shown)) s after its window appeared"
    return
  fi
  check "$name: ends by itself with exit code 0 after $(cat "$work/$name.ms") ms" \
    eval 'exit_code_is "$name" 0 && [ "$(cat "$work/$name.ms")" -ge 58000 ]'

  # The show ended 58 s after its first frame, which dates the screenshot; the grey must match
  # that moment to within 20 levels (1.6 s), whatever start-up took on a busy machine.
  local shot_elapsed expected
  shot_elapsed=$((shot_ms - ($(cat "$work/$name.end") - 58000)))
  expected="$(awk -v e="$shot_elapsed" 'BEGIN { printf "%d", (e - 38000) / 20000 * 255 + 0.5 }')"
  check "$name: ${shot_elapsed} ms in, the corners are the schedule's grey $expected (RGB $corners)" \
    awk -v c="$corners" -v want="$expected" 'BEGIN { n = split(c, v, " "); if (n != 6) exit 1
      for (i = 1; i <= 6; i++) if (v[i] != v[1] || v[i] - want > 20 || want - v[i] > 20) exit 1 }'
  expect_debug_lines "$name" 'loaded 88 bytes\n' 'loaded 160 bytes\n' 'logo loaded 4 x 2\n'
}

full_length_run &
full_length_pid=$!

# ---- the short runs on a plain X screen, no sound server

short_run() {  # short_run NAME FOLDER SOUND_SERVER
  local name="$1" folder="$2" server="$3"
  start_show "$name" "$plain_prefix" "$plain_display" "$folder" "$server"
  if ! wait_for 60 has_window "$plain_display"; then
    fail "$name: no korvan window within 60 s"
    return 1
  fi
  # Wine may make the X window again when the GL pixel format is set: look until it settles.
  local geometry=""
  wait_for 10 eval 'geometry="$(window_geometry "$plain_display" "$(show_window "$plain_display")")"
    [ "$geometry" = "0,0 1280x720" ]'
  check "$name: the window is korvan at 0,0, 1280x720 ($geometry)" test "$geometry" = "0,0 1280x720"
}

if short_run empty "$empty" "$no_sink"; then
  sleep 1
  escape_ends_run empty "$plain_display"
fi
expect_debug_lines empty 'not loaded\n' 'not loaded\n' 'logo loaded 0 x 0\n'

# tower_shows NAME SHOT: scene 0 is on a black background and the tower's points are the only
# red ones; at any moment of the scene they lie around the middle of the picture, where its
# camera looks.
tower_shows() {
  local name="$1" shot="$2" red box
  red="$(convert "$shot" -fx 'r > g + 0.01 && r > b + 0.01' -format '%[fx:round(mean*w*h)]' info:)"
  box="$(convert "$shot" -fx 'r > g + 0.01 && r > b + 0.01' -format '%@' info: 2>/dev/null)"
  check "$name: the tower's points show ($red red pixels within $box)" \
    awk -v red="${red:-0}" -v box="$box" 'BEGIN { if (red < 9 || split(box, v, /[x+]/) != 4) exit 1
      exit !(v[3] > 440 && v[3] + v[1] < 840 && v[4] > 160 && v[4] + v[2] < 560) }'
}

# With the music playing: Escape ends the show with the media device open. Wine's GL is
# llvmpipe, so the CPU renderer draws (forced here all the same, so that the check is sure of it).
wait_for 10 sink_ready "$fixture_sink" || fail "fixture: the PulseAudio null sink did not start"
if KORVAN_RENDERER=cpu short_run fixture "$fixture" "$fixture_sink"; then
  sleep 5
  screenshot "$plain_display" "$work/fixture-5s.png"
  tower_shows "fixture, 5 s in, drawn on the CPU" "$work/fixture-5s.png"
  escape_ends_run fixture "$plain_display"
fi
expect_debug_lines fixture 'loaded 88 bytes\n' 'loaded 160 bytes\n' 'logo loaded 4 x 2\n'

# The same folder, music.mp3 and all, with no sound sink: the media device cannot open, and the
# show runs silent; drawn by GL, forced.
if KORVAN_RENDERER=gl short_run silent "$fixture" "$no_sink"; then
  sleep 2
  screenshot "$plain_display" "$work/silent-2s.png"
  tower_shows "silent, 2 s in, drawn by GL" "$work/silent-2s.png"
  escape_ends_run silent "$plain_display"
fi

# korvan.exe plays the show file: the further cloud shows where the tower scene's camera looks,
# and the show ends by itself at the file's length.
if KORVAN_RENDERER=cpu short_run keyed "$keyed" "$no_sink"; then
  sleep 1
  screenshot "$plain_display" "$work/keyed-1s.png"
  tower_shows "keyed, 1 s in, the further cloud" "$work/keyed-1s.png"
  if wait_for 40 test -f "$work/keyed.rc"; then
    check "keyed: ends by itself with exit code 0 after $(cat "$work/keyed.ms") ms (a 4 s show)" \
      eval 'exit_code_is keyed 0 && [ "$(cat "$work/keyed.ms")" -ge 4000 ]'
  else
    fail "keyed: a 4 s show still running 40 s after its window appeared"
  fi
fi
expect_debug_lines keyed 'loaded 88 bytes\n' 'loaded 160 bytes\n' 'logo loaded 4 x 2\n' 'loaded 160 bytes\n'
if short_run bad-show "$bad_show" "$no_sink"; then
  sleep 1
  escape_ends_run bad-show "$plain_display"
fi
expect_debug_lines bad-show 'loaded 88 bytes\n' 'loaded 160 bytes\n' 'logo loaded 4 x 2\n' \
  'show.json: korvan-show: version 2 is not one this program plays (it plays 1); the default show plays\n'

wait "$full_length_pid"

# wineserver and the desktop's explorer linger a few seconds after the last exe; they go before X.
stop_wine

failed=$(failed_count)
echo "wine tests took $((SECONDS - started_at)) s"
echo "wine: $(grep -c '^ok' "$results") passed, $failed failed"
[ "$failed" -eq 0 ]
