#!/usr/bin/env bash
# tests/web/publish_bench.sh PUBLISH NATIVE_BUILD [SCAN]: publishes the default show and, given a
# scan (a real city; the shared ahn3 tile beside the checkout when there is one), a show with that
# city, serves each with a plain python3 -m http.server and prints publish_bench.mjs's figures at
# 20 Mbit/s and 40 ms.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
publish="$(realpath "${1:?usage: $0 PUBLISH NATIVE_BUILD [SCAN]}")"
native="$(cd "${2:?usage: $0 PUBLISH NATIVE_BUILD [SCAN]}" && pwd)"
scan="${3:-$here/../../../shared/scans/ahn3_cropped_1.laz}"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-publish-bench.XXXXXX")"
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)

mkdir -p "$work/empty"
"$publish" "$work/empty" "$work/default-site" >/dev/null
sites=("default content:default-site")
if [ -f "$scan" ]; then
  "$native/korvan-assets" "$work/real" >/dev/null
  "$native/korvan-cloud" convert --quiet --centre "$scan" "$work/real/tokyo.bin" >/dev/null
  "$publish" "$work/real" "$work/real-site" >/dev/null
  sites+=("a city of $("$native/korvan-cloud" info "$work/real/tokyo.bin" | sed -n 's/^points: *//p') points:real-site")
fi
for entry in "${sites[@]}"; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server --bind 127.0.0.1 --directory "$work/${entry##*:}" "$port" >/dev/null 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  node "$here/publish_bench.mjs" "${entry%:*}, a host with no headers" "http://localhost:$port/index.html"
done
