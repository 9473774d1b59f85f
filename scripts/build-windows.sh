#!/usr/bin/env bash
# Cross-compiles korvan.exe and the tools korvan-assets.exe, korvan-cloud.exe and
# korvan-capture.exe for 64-bit Windows with mingw-w64 into build-windows/ (or the folder named
# first), with expat, liblzf and LAME built for Windows first (scripts/windows-libs.sh, into
# build-windows-libs/, shared by every Windows build folder of this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
dir="${1:-build-windows}"
shift || true
libs="$PWD/build-windows-libs"
scripts/windows-libs.sh "$libs"
# The toolchain is fixed when the folder is first configured; cmake ignores it after that.
toolchain=()
[ -f "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVAN_WINDOWS_LIBS="$libs/prefix" "$@" >/dev/null
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target korvan korvan-assets korvan-cloud korvan-capture \
  korvan-publish ffmpeg-standin
