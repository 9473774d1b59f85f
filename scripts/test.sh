#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test; then
# runs the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the CPU
# renderer's and frame path's tests under ThreadSanitizer, and fuzzes the cloud file reader and
# the scan readers (30 s each); last, makes the release packages and tests them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== build and test"
scripts/build.sh build -DKORVAN_WERROR=ON
ctest --test-dir build --output-on-failure -j2

echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DKORVAN_WERROR=ON -DKORVAN_SANITIZE=ON
ctest --test-dir build-sanitize --output-on-failure -j2 -L unit

echo "== the CPU renderer's and the frame path's tests with ThreadSanitizer"
tests/tsan.sh build-tsan

echo "== fuzzing the cloud file reader and the scan readers"
fuzz/run.sh 30

echo "== windows build and wine tests"
scripts/build-windows.sh build-windows -DKORVAN_WERROR=ON
tests/wine_test.sh build-windows/korvan.exe

echo "== release packages"
scripts/package.sh
tests/package_test.sh dist build-windows/wine-prefix
