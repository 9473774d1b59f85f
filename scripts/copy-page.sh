#!/usr/bin/env bash
# scripts/copy-page.sh MODULES OUT: copies the page's files that web/site_files.txt lists into OUT,
# each from web/ or else from the browser build's MODULES folder; a name marked "?" may be
# missing from both (the making page's, on a build without it).
set -euo pipefail
cd "$(dirname "$0")/.."
modules="${1:?usage: $0 MODULES OUT}"
out="${2:?usage: $0 MODULES OUT}"
mkdir -p "$out"
while IFS= read -r line; do
  line="${line%$'\r'}"
  case "$line" in ''|'#'*) continue ;; esac
  name="${line%\?}"
  if [ -f "web/$name" ]; then
    install -m 644 "web/$name" "$out/$name"
  elif [ -f "$modules/$name" ]; then
    install -m 644 "$modules/$name" "$out/$name"
  elif [ "$name" = "$line" ]; then
    echo "copy-page: $name is in neither web/ nor $modules" >&2
    exit 1
  fi
done <web/site_files.txt
