# tests/wine_lib.sh: what the Wine tests share: results, waiting, X servers of their own, Wine
# prefixes made once and copied per run, running korvan.exe and reading its debug lines.
# Sourced after the caller has set work (its temporary folder) and exe (the korvan.exe to run).

results="$work/results"
: >"$results"

pass() { echo "ok:   $*" | tee -a "$results"; }
fail() { echo "FAIL: $*" | tee -a "$results"; }
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
failed_count() { grep -c '^FAIL' "$results"; }

# The test's folder goes at the end, unless something failed: then its logs stay for a look.
remove_work_folder() {
  if grep -q '^FAIL' "$results" 2>/dev/null; then
    echo "logs kept in $work"
  else
    rm -rf "$work"
  fi
}

wait_for() {  # wait_for SECONDS COMMAND...: true once the command succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# start_xvfb VARIABLE FIRST LAST: an X server on the first free display from :FIRST to :LAST; its
# name goes into the variable named, its process id into xvfb_pids.
xvfb_pids=()
start_xvfb() {
  local n pid
  for n in $(seq "$2" "$3"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 1920x1080x24 >"$work/xvfb-$n.log" 2>&1 &
    pid=$!
    if wait_for 10 test -e "/tmp/.X11-unix/X$n" && kill -0 "$pid" 2>/dev/null; then
      xvfb_pids+=("$pid")
      printf -v "$1" ':%s' "$n"
      return 0
    fi
    kill "$pid" 2>/dev/null
  done
  return 1
}

stop_xvfbs() {
  local pid
  for pid in "${xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  xvfb_pids=()
}

export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
export WINEDEBUG="-all,warn+debugstr"      # OutputDebugStringA text, and nothing else
export WINEARCH=win64

# A fresh prefix takes a while to make, so one is kept as a template, made again only for
# another Wine. make_prefix_template TEMPLATE DISPLAY
make_prefix_template() {
  local template="$1" wine_version
  wine_version="$(wine --version 2>/dev/null)"
  [ "$(cat "$template/korvan-wine-version" 2>/dev/null)" = "$wine_version" ] && return 0
  rm -rf "$template" "$template.new"
  DISPLAY="$2" WINEPREFIX="$template.new" WINEDEBUG=-all wineboot -i >"$work/wineboot.log" 2>&1
  WINEPREFIX="$template.new" wineserver -w
  echo "$wine_version" >"$template.new/korvan-wine-version"
  mv "$template.new" "$template"
}

# Each run gets its own copy: hard links to the files Wine only reads, real copies of the
# registry and the update stamp, which it writes. copy_prefix TEMPLATE FOLDER; the copy is added
# to prefixes.
prefixes=()
copy_prefix() {
  cp -al "$1" "$2" || return 1
  local file
  for file in "$1"/*.reg "$1/.update-timestamp"; do
    [ -f "$file" ] && cp --remove-destination "$file" "$2/${file##*/}"
  done
  prefixes+=("$2")
  return 0
}

# Ends every Wine process of our prefixes; asked with no server running, wineserver would start
# one, so this runs once.
stop_wine() {
  local prefix
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$prefix" timeout 10 wineserver -w 2>/dev/null
  done
  prefixes=()
}

# start_show NAME PREFIX DISPLAY FOLDER SOUND_SERVER: starts korvan.exe in the background; its
# running time in ms goes to NAME.ms, the clock time it ended (ms) to NAME.end and then its exit
# code to NAME.rc.
start_show() {
  local name="$1" prefix="$2" display="$3" folder="$4" server="$5"
  (
    cd "$folder" || exit 1
    begin=$(date +%s%3N)
    DISPLAY="$display" WINEPREFIX="$prefix" PULSE_SERVER="$server" wine "$exe" \
      >"$work/$name.out" 2>"$work/$name.err"
    code=$?
    end=$(date +%s%3N)
    # The exit code is written last: its file is the sign that the run is over.
    echo $((end - begin)) >"$work/$name.ms"
    echo "$end" >"$work/$name.end"
    echo $code >"$work/$name.rc"
  ) &
}

show_window() {  # show_window DISPLAY: the korvan window's id, the newest if there are several
  DISPLAY="$1" xdotool search --name '^korvan$' 2>/dev/null | tail -1
}

has_window() { [ -n "$(show_window "$1")" ]; }

press_escape() {  # press_escape DISPLAY
  DISPLAY="$1" timeout 15 xdotool search --name '^korvan$' windowfocus --sync key Escape
}

exit_code_is() { [ -f "$work/$1.rc" ] && [ "$(cat "$work/$1.rc")" = "$2" ]; }

# debug_lines NAME: the texts sent to the debug output, one a line, line breaks shown as \n.
debug_lines() {
  sed -n 's/^[0-9a-f]*:warn:debugstr:OutputDebugStringA "\(.*\)"\r\{0,1\}$/\1/p' "$work/$1.err"
}

expect_debug_lines() {  # expect_debug_lines NAME LINE...
  local name="$1"; shift
  local want got
  want="$(printf '%s\n' "$@")"
  got="$(debug_lines "$name")"
  if [ "$got" = "$want" ]; then
    pass "$name: debug lines: $(echo "$got" | tr '\n' '|')"
  else
    fail "$name: debug lines: got '$(echo "$got" | tr '\n' '|')', want '$(echo "$want" | tr '\n' '|')'"
  fi
}

escape_ends_run() {  # escape_ends_run NAME DISPLAY: Escape, then the exit code must be 0
  local name="$1"
  press_escape "$2" >/dev/null
  if wait_for 20 test -f "$work/$name.rc"; then
    check "$name: Escape ends it with exit code 0 (got $(cat "$work/$name.rc"))" exit_code_is "$name" 0
  else
    fail "$name: still running 20 s after Escape"
  fi
}
