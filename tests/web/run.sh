#!/usr/bin/env bash
# tests/web/run.sh NATIVE_BUILD [WEB_DIR]: the page's tests in headless Chromium. Serves WEB_DIR
# (build-web/) twice with scripts/serve-web.sh, cross-origin isolated and plain, and runs
# web_test.mjs against both, with NATIVE_BUILD's korvan-capture for the native stills.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$root/build-web}" && pwd)"
here="$root/tests/web"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)

servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# A port nobody listens on, from the system.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
threaded_port=$(free_port)
KORVAN_WEB_DIR="$web" "$root/scripts/serve-web.sh" "$threaded_port" 2>/dev/null &
servers+=($!)
plain_port=$(free_port)
KORVAN_WEB_DIR="$web" "$root/scripts/serve-web.sh" --plain "$plain_port" 2>/dev/null &
servers+=($!)

for port in "$threaded_port" "$plain_port"; do
  for _ in $(seq 50); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
done
node --test-reporter=spec "$here/web_test.mjs" "http://localhost:$threaded_port/" \
  "http://localhost:$plain_port/" "$native/korvan-capture" "$web"
