#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test; then
# runs the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the CPU
# renderer's and frame path's tests under ThreadSanitizer, and fuzzes the cloud file reader and
# the scan readers (30 s each); builds the browser page and tests it in headless Chromium; makes
# the release packages and tests them; last, runs play.sh and package.sh on a fresh Debian 12
# machine (tests/fresh_machine_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

# Each stage's heading, after the time the one before it took.
stage_name=""
stage_started=$SECONDS
stage() {
  [ -z "$stage_name" ] || echo "-- $stage_name: $((SECONDS - stage_started)) s"
  stage_name="$1"
  stage_started=$SECONDS
  [ -z "$stage_name" ] || echo "== $stage_name"
}

stage "build and test"
scripts/build.sh build -DKORVAN_WERROR=ON -DKORVAN_TESTS=ON
ctest --test-dir build --output-on-failure -j2

stage "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DKORVAN_WERROR=ON -DKORVAN_SANITIZE=ON -DKORVAN_TESTS=ON
ctest --test-dir build-sanitize --output-on-failure -j2 -L unit

stage "the CPU renderer's and the frame path's tests with ThreadSanitizer"
tests/tsan.sh build-tsan

stage "fuzzing the cloud file reader and the scan readers"
fuzz/run.sh 30

stage "browser build and tests in headless Chromium"
scripts/build-web.sh build-web
tests/web/run.sh build build-web

stage "windows build and wine tests"
scripts/build-windows.sh build-windows -DKORVAN_WERROR=ON
tests/wine_test.sh build-windows/korvan.exe
tests/wine_tools_test.sh build-windows build

stage "release packages"
scripts/package.sh
tests/package_test.sh dist build-windows/wine-prefix
# The package build's korvan-publish, finding the page installed beside it.
tests/web/publish_test.sh build-package/debian/korvan/usr/bin/korvan-publish build

stage "play.sh and package.sh on a fresh Debian 12 machine"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" tests/fresh_machine_test.sh
stage ""
echo "every stage passed in $SECONDS s"
