#!/usr/bin/env bash
# Cross-compiles korvan.exe for 64-bit Windows with mingw-w64 into build-windows/ (or the folder named first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
dir="${1:-build-windows}"
shift || true
# The toolchain is fixed when the folder is first configured; cmake ignores it after that.
toolchain=()
[ -f "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
