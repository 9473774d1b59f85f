#!/usr/bin/env bash
# tests/web/flight_scrub_bench.sh [WEB_DIR]: the flight editor's scrub figures
# (flight_scrub_bench.mjs) for WEB_DIR (build-web/) served isolated, the browser on two cores
# (taskset -c 0,1, or those KORVAN_CORES names).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
web="$(cd "${1:-$here/../../build-web}" && pwd)"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$here/with_servers.sh" "$web" sh -c \
  "taskset -c '${KORVAN_CORES:-0,1}' node '$here/flight_scrub_bench.mjs' \"\$KORVAN_THREADED_URL\""
