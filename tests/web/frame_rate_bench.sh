#!/usr/bin/env bash
# tests/web/frame_rate_bench.sh [WEB_DIR]: prints the page's frame rates in headless Chromium with
# threads and on one thread (frame_rate_bench.mjs); checks nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
web="$(cd "${1:-$here/../../build-web}" && pwd)"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$here/with_servers.sh" "$web" node "$here/frame_rate_bench.mjs"
