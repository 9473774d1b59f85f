#!/usr/bin/env bash
# Installs what is missing for playing, then configures and builds korvan and its tools into build/
# (or the folder named first), with the tests and benchmarks when GoogleTest and Google Benchmark
# are installed (-DKORVAN_TESTS=ON insists on them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
