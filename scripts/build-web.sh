#!/usr/bin/env bash
# Installs what is missing for the browser build, then builds the show as WebAssembly and puts the
# page together in build-web/ (or the folder named first): index.html, frame_view.js, page.js,
# the threaded and the single-thread module, and the four data files from data/, made there first
# where missing (by korvan-assets of the native build in build/, or in $KORVAN_NATIVE_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
out="${1:-build-web}"

# The default content comes from the native korvan-assets.
missing=0
for name in tokyo.bin tower.bin logo.png music.mp3; do
  [ -f "data/$name" ] || missing=1
done
if [ "$missing" = 1 ]; then
  native="${KORVAN_NATIVE_BUILD:-build}"
  [ -x "$native/korvan-assets" ] || {
    scripts/install-deps.sh play
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$native" -j"$(nproc)" --target korvan-assets
  }
  "$native/korvan-assets" data
fi

# Debian's emscripten finds its JavaScript tools through Debian's node modules, and keeps its own
# prebuilt library cache (so EM_CACHE stays unset).
export NODE_PATH=/usr/share/nodejs
modules="$out-cmake"
emcmake cmake -S . -B "$modules" -DCMAKE_BUILD_TYPE=Release >/dev/null
# The backend names the x86 features of the desktop's FMA paths it leaves out here, once a file.
set +e
cmake --build "$modules" -j"$(nproc)" --target korvan-threads korvan-single 2>&1 |
  grep -v "is not a recognized feature for this target"
built=${PIPESTATUS[0]}
set -e
[ "$built" -eq 0 ]

mkdir -p "$out"
cp web/index.html web/frame_view.js web/page.js "$out"/
cp "$modules"/korvan-threads.js "$modules"/korvan-threads.wasm "$modules"/korvan-threads.worker.js \
   "$modules"/korvan-single.js "$modules"/korvan-single.wasm "$out"/
for name in tokyo.bin tower.bin logo.png music.mp3; do
  cp "data/$name" "$out/$name"
done
echo "build-web: $out/index.html ready; ./scripts/serve-web.sh serves it"
