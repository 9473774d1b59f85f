#!/usr/bin/env bash
# tests/web/publish_test.sh PUBLISH NATIVE_BUILD: korvan-publish (the one at PUBLISH, e.g. the
# package build's) on a show folder with its own city and on an empty folder (whose clouds the
# page makes), then the sites, and copies with clouds that cannot be had, in each browser engine
# of KORVAN_ENGINES (each_engine.sh; publish_test.mjs), each served by a plain python3 -m
# http.server that sends no headers; NATIVE_BUILD's korvan-assets, korvan-cloud and korvan-capture
# make the show folders and the native stills.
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
# Sites whose clouds cannot be had: the city missing, the city's gzip cut short, and a list of
# clouds to make that names a file the page cannot make (so the tower is asked for, and missing).
cp -r "$work/own-site" "$work/no-city-site"
rm "$work/no-city-site/tokyo.bin.gz"
cp -r "$work/own-site" "$work/cut-city-site"
head -c 100000 "$work/own-site/tokyo.bin.gz" >"$work/cut-city-site/tokyo.bin.gz"
cp -r "$work/empty-site" "$work/bad-list-site"
printf 'tokyo.bin\nmusic.mp3\n' >"$work/bad-list-site/default_clouds.txt"

"$here/each_engine.sh" node "$here/publish_test.mjs" "$native/korvan-capture" "$publish" "$work"
