#!/usr/bin/env bash
# tests/tsan.sh: the CPU renderer's tests and the frame path's tests built with ThreadSanitizer
# into build-tsan/ (or the folder named first) and run. Races reported inside Mesa's driver
# library (its own threads are not instrumented) are suppressed by tests/tsan.supp; any other
# race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-tsan}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_WERROR=ON \
  -DKORVAN_THREAD_SANITIZE=ON -DKORVAN_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target picture_tests show_tests
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1"
"$dir/tests/show_tests" --gtest_filter='FramePath.*:FrameUpload.*'
"$dir/tests/picture_tests" --gtest_filter='CpuRenderer.*:DefaultContent.*:CloudCulling.*'
