#!/usr/bin/env bash
# Times korvan-cloud convert on two 5 M-point LAS tiles of a made-up city (bench/make_city_tiles):
# a plain convert, --even --max-points 1500000 and --spacing, each run RUNS times (3 by default);
# prints the median wall and processor seconds and peak memory of each, and --even's ratio to the
# plain convert. Prints figures only; needs a built tree and /usr/bin/time (Debian's "time").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-3}
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
[ -f "$work/west.las" ] || "$build/bench/make_city_tiles" "$work" >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu rss
modes=("plain" "even" "spacing")
declare -A options=(["plain"]="" ["even"]="--even --max-points 1500000" ["spacing"]="--spacing 1.2")
for mode in "${modes[@]}"; do
  : >"$work/times"
  for ((i = 0; i < runs; ++i)); do
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$build/korvan-cloud" convert --quiet --z-up \
      --centre --fit 20 ${options[$mode]} "$work/west.las" "$work/east.las" "$work/out.bin" \
      >"$work/report"
    cat "$work/time" >>"$work/times"
  done
  wall[$mode]=$(awk '{ print $1 }' "$work/times" | median)
  cpu[$mode]=$(awk '{ print $2 + $3 }' "$work/times" | median)
  rss[$mode]=$(awk '{ print $4 }' "$work/times" | median)
  points=$(sed -n 's/^wrote [^:]*: \([0-9]*\) points.*/\1/p' "$work/report")
  passes=$(sed -n 's/^read the inputs \([0-9]*\) times/\1/p' "$work/report")
  printf '%-8s %-30s %8s s wall %8s s cpu %8d KB peak  %8d points  %s passes\n' "$mode" \
    "${options[$mode]:-(no thinning)}" "${wall[$mode]}" "${cpu[$mode]}" "${rss[$mode]}" \
    "$points" "$passes"
done
awk -v a="${cpu[even]}" -v b="${cpu[plain]}" -v c="${wall[even]}" -v d="${wall[plain]}" \
  -v r="${rss[even]}" -v p="${rss[plain]}" 'BEGIN {
    printf "even / plain: %.2fx processor time, %.2fx wall time, %.0f bytes more memory per kept point\n",
      a / b, c / d, (r - p) * 1024 / 1500000 }'
