#!/usr/bin/env bash
# Times korvan-cloud convert under Wine against the Linux build on the same machine: split-1.laz
# (the tests' data) and a 5 M-point LAS tile of a made-up city (bench/make_city_tiles), each run
# RUNS times (3 by default); prints the median wall seconds of each and their ratio, and the same
# without what Wine takes to start an exe (the median of korvan-cloud.exe --version). Prints
# figures only. Usage: bench/wine_convert_bench.sh [WINDOWS_BUILD] [LINUX_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
windows="$(realpath "${1:-build-windows}")"
linux="$(realpath "${2:-build}")"
runs=${RUNS:-3}
work=${WORK:-$(mktemp -d)}
# Wine's server goes at the end, and the folder unless it was given.
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null; [ -n "${WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work"
[ -f "$work/west.las" ] || "$linux/bench/make_city_tiles" "$work" >/dev/null
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY
# The prefix is made, and its server kept running, before anything is timed.
wineserver -p >/dev/null 2>&1 && wineboot -i >/dev/null 2>&1

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # seconds COMMAND...: the wall time of one run
  local begin end
  begin=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - begin)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

: >"$work/times"
for ((i = 0; i < runs; ++i)); do
  seconds wine "$windows/korvan-cloud.exe" --version >>"$work/times"
done
start=$(median <"$work/times")
echo "wine starts an exe in $start s"

for input in tests/data/split-1.laz "$work/west.las"; do
  declare -A took=()
  for side in linux wine; do
    : >"$work/times"
    for ((i = 0; i < runs; ++i)); do
      if [ "$side" = linux ]; then
        seconds "$linux/korvan-cloud" convert --quiet --z-up --centre "$input" "$work/out.bin" >>"$work/times"
      else
        seconds wine "$windows/korvan-cloud.exe" convert --quiet --z-up --centre "$input" "$work/out.bin" >>"$work/times"
      fi
    done
    took[$side]=$(median <"$work/times")
  done
  awk -v name="${input##*/}" -v l="${took[linux]}" -v w="${took[wine]}" -v s="$start" 'BEGIN {
    printf "%-14s linux %7.3f s   wine %7.3f s   wine / linux %.2fx, %.2fx without the start\n",
      name, l, w, w / l, (w - s) / l }'
done
