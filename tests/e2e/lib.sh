# tests/e2e/lib.sh: what the end-to-end tests share: tools, X servers, the show, and clean-up.
# Sourced by each test with the path of the built show as its first argument.
set -euo pipefail

korvan="$(realpath "$1")"
skip_code=77
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-e2e.XXXXXX")"
server_pid=""
show_pid=""

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Skips the test (ctest SKIP_RETURN_CODE) when a tool it needs is not installed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "SKIP: $tool is not installed"
      exit "$skip_code"
    }
  done
}

end_process() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The show first, so that its display-mode watchdog can still restore the mode, then the server.
clean_up() {
  end_process "$show_pid"
  show_pid=""
  sleep 0.2
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  # KORVAN_E2E_KEEP=1 keeps the test's folder (logs, screenshot, sound) for a look afterwards.
  if [ -n "${KORVAN_E2E_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

now_ms() {
  local now="$EPOCHREALTIME"
  echo $(( ${now/./} / 1000 ))
}

wait_for_server() {
  local i
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the X server on $DISPLAY did not start"
}

# Xvfb: one fixed 1920x1080 mode. -noreset keeps atoms interned by the test while no client is
# connected.
start_xvfb() {
  need Xvfb xdpyinfo
  export DISPLAY=":$1"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_server
}

# Xorg with the dummy video driver, whose modes really switch: 1920x1080 at start, 1280x720 offered.
start_xorg_dummy() {
  need Xorg xdpyinfo xrandr
  local driver
  driver="$(find /usr/lib/xorg/modules/drivers -name dummy_drv.so 2>/dev/null | head -n 1)"
  [ -n "$driver" ] || { echo "SKIP: the Xorg dummy video driver is not installed"; exit "$skip_code"; }
  # No input devices of the machine's own: the tests type through XTEST.
  cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "1280x720"
  EndSubSection
EndSection
EOF
  export DISPLAY=":$1"
  Xorg "$DISPLAY" -config "$work/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$work/xorg.log" >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_server
}

# The screen size and the mode its first output shows, as "1920x1080 1920x1080".
screen_mode() {
  xrandr --current | awk '/^Screen/ { sub(",", "", $10); size = $8 "x" $10 }
                          /\*/ && !mode { mode = $1 } END { print size, mode }'
}

wait_for_screen_mode() {
  local wanted="$1" i
  for i in $(seq 50); do
    [ "$(screen_mode)" = "$wanted" ] && return 0
    sleep 0.1
  done
  return 1
}

# Starts the show in its own folder $work/show with the given environment settings. Every line
# it writes to standard error lands in $work/debug.log with the millisecond it arrived at.
start_show() {
  mkdir -p "$work/show"
  (
    cd "$work/show"
    exec env "$@" "$korvan"
  ) 2> >(while IFS= read -r line; do echo "$(now_ms) $line"; done >"$work/debug.log") &
  show_pid=$!
}

# Like start_show, in a process group of its own, as a terminal's foreground job would be.
start_show_as_job() {
  mkdir -p "$work/show"
  (
    cd "$work/show"
    exec setsid env "$@" "$korvan"
  ) 2>>"$work/debug.log" &
  show_pid=$!
}

# The last start-up line comes just before the music and the first frame, which starts the clock:
# the millisecond it arrived goes into started.
started=""
wait_for_start_line() {
  local i
  for i in $(seq 100); do
    grep -q ' logo loaded ' "$work/debug.log" 2>/dev/null && break
    sleep 0.1
  done
  started="$(awk '/ logo loaded / { print $1; exit }' "$work/debug.log")"
  [ -n "$started" ] || fail "no 'logo loaded' line: $(cat "$work/debug.log")"
}

show_window=""
wait_for_window() {
  local i
  for i in $(seq 100); do
    show_window="$(xdotool search --name '^korvan$' 2>/dev/null | head -n 1)" || true
    [ -n "$show_window" ] && return 0
    sleep 0.1
  done
  fail "no window named korvan appeared"
}

# Waits up to $1 seconds for the show to end; its exit code goes into show_status.
show_status=""
wait_for_show_end() {
  local limit_ms=$(( $1 * 1000 )) start
  start="$(now_ms)"
  while [ "$(( $(now_ms) - start ))" -lt "$limit_ms" ]; do
    if [ "$(awk '{ print $3 }' "/proc/$show_pid/stat" 2>/dev/null || echo Z)" = Z ]; then
      show_status=0
      wait "$show_pid" 2>/dev/null || show_status=$?
      show_pid=""
      return 0
    fi
    sleep 0.01
  done
  return 1
}
