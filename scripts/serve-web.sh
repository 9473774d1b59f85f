#!/usr/bin/env bash
# Serves build-web/ on http://localhost:PORT/ (8000 unless given) with the two headers that make
# the page cross-origin isolated, so that it draws on threads. --plain leaves them out, as a plain
# static host would: the page then draws on one thread. KORVAN_WEB_DIR names another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
isolated=1
if [ "${1:-}" = --plain ]; then
  isolated=0
  shift
fi
port="${1:-8000}"
dir="${KORVAN_WEB_DIR:-build-web}"
[ -f "$dir/index.html" ] || { echo "serve-web: no $dir/index.html; run ./scripts/build-web.sh" >&2; exit 1; }
echo "serving $dir on http://localhost:$port/" >&2
exec python3 - "$port" "$dir" "$isolated" <<'PY'
import functools, http.server, sys

port, folder, isolated = int(sys.argv[1]), sys.argv[2], sys.argv[3] == "1"

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        if isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass

handler = functools.partial(Handler, directory=folder)
http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()
PY
