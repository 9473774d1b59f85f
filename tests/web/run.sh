#!/usr/bin/env bash
# tests/web/run.sh NATIVE_BUILD [WEB_DIR]: the show clock's and the cloud maker's tests in node
# (show_clock_test.mjs, cloud_maker_test.mjs), then
# the pages' tests (web_test.mjs, record_test.mjs, show_file_test.mjs, flight_test.mjs,
# make_test.mjs) in each browser engine of KORVAN_ENGINES (each_engine.sh: headless Chromium,
# headless Firefox ESR, WebKitGTK under Xvfb with and without SharedArrayBuffer), against WEB_DIR
# (build-web/) served isolated and plain (each file with one pair of servers for all engines), with
# NATIVE_BUILD's korvan-capture for the native stills, its korvan-cloud for the native conversions
# (on tests/data's scans and those make_web_scans and make_city_tiles write) and plans, and its
# korvan-publish for the site the making page saves.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$1" && pwd)"
web="$(cd "${2:-$here/../../build-web}" && pwd)"
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
node "$here/show_clock_test.mjs"
node "$here/cloud_maker_test.mjs"
status=0
for file in web_test.mjs record_test.mjs show_file_test.mjs; do
  "$here/with_servers.sh" "$web" "$here/each_engine.sh" node "$here/$file" \
    "$native/korvan-capture" "$web" || status=1
done
"$here/with_servers.sh" "$web" "$here/each_engine.sh" node "$here/flight_test.mjs" \
  "$native/korvan-capture" "$native/korvan-cloud" "$web" || status=1

scans="$(mktemp -d)"
trap 'rm -rf "$scans"' EXIT
cp "$here"/../data/*.laz "$here"/../data/*.e57 "$scans"/
"$native/make_web_scans" "$scans"
# A scan of 3 M points (7 of the page's 16 MB reads), long enough in the making for the progress
# bar to move over it, and for a copy removed while it is made: the reads ahead cannot reach its
# end before it is gone.
"$native/bench/make_city_tiles" "$scans" 3000000 >/dev/null
mv "$scans/west.las" "$scans/large.las"
"$native/bench/make_city_tiles" "$scans" 20000 >/dev/null
"$here/with_servers.sh" "$web" "$here/each_engine.sh" node "$here/make_test.mjs" \
  "$native/korvan-cloud" "$scans" "$web" "$native/korvan-publish" "$native/korvan-capture" || status=1
exit $status
