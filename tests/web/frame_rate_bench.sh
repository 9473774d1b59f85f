#!/usr/bin/env bash
# tests/web/frame_rate_bench.sh NATIVE_BUILD [WEB_DIR]: prints the page's frame rates in headless
# Chromium with threads and on one thread (frame_rate_bench.mjs, with where each thread's time
# went while playing), for the default clouds and for the four times denser ones (NATIVE_BUILD's
# make_dense_content), each beside the desktop's frames drawn back to back from the same files
# (drawn_frame_rates), then the two drawn in turn for KORVAN_ROUNDS rounds (4 unless told) with
# each figure's best, and what a frame's way to the canvas costs (frame_upload_bench.mjs).
# Everything runs on two cores (taskset -c 0,1), as KORVAN_CORES=LIST tells otherwise; checks
# nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$here/../../build-web}" && pwd)"
cores="${KORVAN_CORES:-0,1}"
rounds="${KORVAN_ROUNDS:-4}"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)

# The dense page: the same folder with the dense clouds in place of the default ones.
dense="$(mktemp -d)"
trap 'rm -rf "$dense"' EXIT
for file in "$web"/*; do
  ln -s "$file" "$dense/"
done
rm "$dense/tokyo.bin" "$dense/tower.bin"
"$native/bench/make_dense_content" "$dense"

echo "cores $cores; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for content in default dense; do
  folder="$web"
  [ "$content" = dense ] && folder="$dense"
  echo "== $content clouds: tokyo.bin $(stat -Lc %s "$folder/tokyo.bin") bytes, tower.bin $(stat -Lc %s "$folder/tower.bin") bytes"
  taskset -c "$cores" "$here/with_servers.sh" "$folder" node "$here/frame_rate_bench.mjs"
  for mode in "" --one-thread; do
    (cd "$folder" && taskset -c "$cores" "$native/bench/drawn_frame_rates" $mode)
  done
  echo "-- $content clouds, drawn back to back, the page's and the desktop's in turn"
  taskset -c "$cores" "$here/with_servers.sh" "$folder" node "$here/frame_rate_bench.mjs" alternated \
    "$rounds" "$native/bench/drawn_frame_rates" "$folder"
done
taskset -c "$cores" "$here/with_servers.sh" "$web" node "$here/frame_upload_bench.mjs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
