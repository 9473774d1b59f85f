#!/usr/bin/env bash
# tests/web/make_bench.sh NATIVE_BUILD [WEB_DIR]: the making page's benchmark (make_bench.mjs) on a
# 6 M-point, 200 MB LAS tile of a made-up city (NATIVE_BUILD's bench/make_city_tiles), against
# NATIVE_BUILD's korvan-cloud (its convert and plan, as the page makes both). Prints figures
# only; WORK keeps the tile between runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$here/../../build-web}" && pwd)"
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
[ -f "$work/west.las" ] || "$native/bench/make_city_tiles" "$work" 6000000 >/dev/null
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$here/with_servers.sh" "$web" node "$here/make_bench.mjs" "$native/korvan-cloud" "$work/west.las" \
  "$web"
