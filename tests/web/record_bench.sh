#!/usr/bin/env bash
# tests/web/record_bench.sh NATIVE_BUILD [WEB_DIR]: the recording benchmark (record_bench.mjs):
# the whole show recorded in headless Chromium against NATIVE_BUILD's korvan-capture, both on the
# same two cores (taskset -c 0,1, KORVAN_CORES for others). Prints figures only.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$here/../../build-web}" && pwd)"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$here/with_servers.sh" "$web" taskset -c "${KORVAN_CORES:-0,1}" node "$here/record_bench.mjs" \
  "$native/korvan-capture" "$web"
