#!/usr/bin/env bash
# Builds the cloud-file fuzzer with clang and runs it from a few seed files for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j2
corpus=build-fuzz/corpus
mkdir -p "$corpus"
# Seeds: an empty cloud, three points at an odd offset, and a header that lies about its count.
printf '\0\0\0\0\0\0\0\0\0\0\0\0\x10\0\0\0' >"$corpus/empty-cloud"
{ printf 'tag-tag!\x03\0\0\0\x11\0\0\0\x7f'; head -c 48 /dev/zero | tr '\0' '\101'; } >"$corpus/odd-offset"
printf 'xxxxxxxx\x01\0\0\x10\x10\0\0\0' >"$corpus/lying-count"
# The load report goes to standard error on every input: -close_fd_mask=2 keeps it quiet.
build-fuzz/cloud_file_fuzz -max_total_time="$seconds" -max_len=4096 -close_fd_mask=2 \
  -print_final_stats=1 "$corpus"
