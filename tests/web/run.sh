#!/usr/bin/env bash
# tests/web/run.sh NATIVE_BUILD [WEB_DIR]: the page's tests (web_test.mjs) in headless Chromium,
# against WEB_DIR (build-web/) served isolated and plain, with NATIVE_BUILD's korvan-capture for
# the native stills.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$here/../../build-web}" && pwd)"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
"$here/with_servers.sh" "$web" node "$here/web_test.mjs" \
  "$native/korvan-capture" "$web"
