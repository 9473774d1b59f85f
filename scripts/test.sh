#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test; then
# runs the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the CPU
# renderer's and frame path's tests under ThreadSanitizer, and fuzzes the cloud file reader and
# the scan readers (30 s each); builds the browser page and tests it in Chromium, Firefox and
# WebKit (beside the Windows build and its Wine tests); makes the release packages and tests them
# (the published sites in the three engines beside the fresh machine); last, runs play.sh and
# package.sh on a fresh Debian 12 machine (tests/fresh_machine_test.sh).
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

# A stage run in the background, beside the stages after it, for tests that mostly wait (the
# browser engines' tests wait on the show's clock and the pages' makings): its output is kept in a
# file and printed, with its heading, its time and its status, when it is joined.
declare -A beside_pid beside_log
# A stage given up (the run failing before it is joined) goes with all its processes: each runs
# in a process group of its own.
trap 'for pid in "${beside_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
beside() {
  local name="$1"
  shift
  beside_log[$name]="$(mktemp)"
  set -m
  (
    started=$(date +%s)
    status=0
    "$@" || status=$?
    echo "-- $name: $(($(date +%s) - started)) s (beside the stages after it)"
    exit $status
  ) >"${beside_log[$name]}" 2>&1 &
  beside_pid[$name]=$!
  set +m
}
join_beside() {
  local name="$1" status=0
  wait "${beside_pid[$name]}" || status=$?
  unset "beside_pid[$name]"
  echo "== $name"
  cat "${beside_log[$name]}"
  rm -f "${beside_log[$name]}"
  [ $status -eq 0 ] || { echo "test.sh: $name failed ($status)" >&2; exit $status; }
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

stage "browser build"
scripts/build-web.sh build-web
stage ""
browser_tests="browser tests in Chromium, Firefox and WebKit"
beside "$browser_tests" tests/web/run.sh build build-web

stage "windows build and wine tests"
scripts/build-windows.sh build-windows -DKORVAN_WERROR=ON
tests/wine_test.sh build-windows/korvan.exe
tests/wine_tools_test.sh build-windows build
stage ""
join_beside "$browser_tests"

stage "release packages"
scripts/package.sh
tests/package_test.sh dist build-windows/wine-prefix
stage ""
# The package build's korvan-publish, finding the page installed beside it.
publish_tests="published sites in Chromium, Firefox and WebKit"
beside "$publish_tests" tests/web/publish_test.sh build-package/debian/korvan/usr/bin/korvan-publish build

stage "play.sh and package.sh on a fresh Debian 12 machine"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" tests/fresh_machine_test.sh
stage ""
join_beside "$publish_tests"
echo "every stage passed in $SECONDS s"
