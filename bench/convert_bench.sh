#!/usr/bin/env bash
# Times korvan-cloud convert on two 5 M-point LAS tiles of a made-up city (bench/make_city_tiles):
# a plain convert (centred, fit to 20), --even --max-points 1500000, --spacing, --drop-outliers,
# --place city, and --place city with --even, each run RUNS times (3 by default); prints the
# median wall and processor seconds, peak memory and readings of each, --even's ratio to the
# plain convert, and the memory --place and --drop-outliers take a kept point. Prints figures only; needs a built tree and /usr/bin/time (Debian's "time").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-3}
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
[ -f "$work/west.las" ] || "$build/bench/make_city_tiles" "$work" >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu rss
modes=("plain" "even" "spacing" "outliers" "place" "place_even")
declare -A options=(["plain"]="--centre --fit 20" ["even"]="--centre --fit 20 --even --max-points 1500000"
  ["spacing"]="--centre --fit 20 --spacing 1.2" ["outliers"]="--centre --fit 20 --drop-outliers"
  ["place"]="--place city" ["place_even"]="--place city --even --max-points 1500000")
declare -A kept
for mode in "${modes[@]}"; do
  : >"$work/times"
  for ((i = 0; i < runs; ++i)); do
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$build/korvan-cloud" convert --quiet --z-up \
      ${options[$mode]} "$work/west.las" "$work/east.las" "$work/out.bin" >"$work/report"
    cat "$work/time" >>"$work/times"
  done
  wall[$mode]=$(awk '{ print $1 }' "$work/times" | median)
  cpu[$mode]=$(awk '{ print $2 + $3 }' "$work/times" | median)
  rss[$mode]=$(awk '{ print $4 }' "$work/times" | median)
  points=$(sed -n 's/^wrote [^:]*: \([0-9]*\) points.*/\1/p' "$work/report")
  kept[$mode]=$points
  passes=$(sed -n 's/^read the inputs \([0-9]*\) times/\1/p' "$work/report")
  printf '%-10s %-46s %8s s wall %8s s cpu %8d KB peak  %8d points  %s passes\n' "$mode" \
    "${options[$mode]}" "${wall[$mode]}" "${cpu[$mode]}" "${rss[$mode]}" \
    "$points" "$passes"
done
awk -v a="${cpu[even]}" -v b="${cpu[plain]}" -v c="${wall[even]}" -v d="${wall[plain]}" \
  -v r="${rss[even]}" -v p="${rss[plain]}" 'BEGIN {
    printf "even / plain: %.2fx processor time, %.2fx wall time, %.0f bytes more memory per kept point\n",
      a / b, c / d, (r - p) * 1024 / 1500000 }'
for mode in outliers place; do
  awk -v r="${rss[$mode]}" -v p="${rss[plain]}" -v n="${kept[$mode]}" -v m="$mode" 'BEGIN {
    printf "%s / plain: %.0f bytes more memory per kept point\n", m, (r - p) * 1024 / n }'
done
