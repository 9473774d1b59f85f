#!/usr/bin/env bash
# tests/web/publish_test.sh PUBLISH NATIVE_BUILD: korvan-publish (the one at PUBLISH, e.g. the
# package build's) on a show folder with its own city and on an empty folder, then the two sites
# in headless Chromium (publish_test.mjs), each served by a plain python3 -m http.server that sends
# no headers; NATIVE_BUILD's korvan-assets, korvan-cloud and korvan-capture make the show folders
# and the native stills.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
publish="$(realpath "${1:?usage: $0 PUBLISH NATIVE_BUILD}")"
native="$(cd "${2:?usage: $0 PUBLISH NATIVE_BUILD}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-publish.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)

# own: the default tower, logo and music with a city of its own (a real tile); empty: nothing,
# so the site gets the default files, which the capture's folder defaults holds too.
"$native/korvan-assets" "$work/own" >/dev/null
"$native/korvan-cloud" convert --quiet "$here/../data/split-1.laz" "$work/own/tokyo.bin"
"$native/korvan-assets" "$work/defaults" >/dev/null
mkdir -p "$work/empty"
"$publish" "$work/own" "$work/own-site" >/dev/null
"$publish" "$work/empty" "$work/empty-site" >/dev/null

node "$here/publish_test.mjs" "$native/korvan-capture" "$publish" "$work"
