#!/usr/bin/env bash
# tests/web/with_servers.sh WEB_DIR COMMAND...: serves WEB_DIR with scripts/serve-web.sh twice, on
# free ports, cross-origin isolated (KORVAN_THREADED_URL) and plain (KORVAN_PLAIN_URL), runs
# COMMAND with both URLs in its environment, and stops the servers however it ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
export KORVAN_WEB_DIR="$(cd "$1" && pwd)"
shift
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for() {
  for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
    sleep 0.1
  done
  echo "with_servers: nothing listens on port $1" >&2
  exit 1
}
threaded_port=$(free_port)
"$root/scripts/serve-web.sh" "$threaded_port" 2>/dev/null &
servers+=($!)
plain_port=$(free_port)
"$root/scripts/serve-web.sh" --plain "$plain_port" 2>/dev/null &
servers+=($!)
wait_for "$threaded_port"
wait_for "$plain_port"
KORVAN_THREADED_URL="http://localhost:$threaded_port/" KORVAN_PLAIN_URL="http://localhost:$plain_port/" "$@"
