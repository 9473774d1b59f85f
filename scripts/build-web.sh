#!/usr/bin/env bash
# Installs what is missing for the browser build, then builds the show as WebAssembly and puts the
# page together in build-web/ (or the folder named first): the page's files web/site_files.txt
# lists (index.html, its scripts, the threaded and the single-thread module, the recorder's muxer
# bundled from npm, the making page with its worker and converter modules), and the four data files from data/, made there first where
# missing (by korvan-assets of the native build in build/, or in $KORVAN_NATIVE_BUILD). The
# converter modules stand on expat and liblzf built for WebAssembly first (scripts/web-libs.sh,
# into build-web-libs/, shared by every web build folder of this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web-build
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
libs="$PWD/build-web-libs"
scripts/web-libs.sh "$libs"
modules="$out-cmake"
emcmake cmake -S . -B "$modules" -DCMAKE_BUILD_TYPE=Release -DKORVAN_WEB_LIBS="$libs" >/dev/null
# The backend names the x86 features of the desktop's FMA paths it leaves out here, once a file.
set +e
cmake --build "$modules" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target korvan-threads korvan-content \
  korvan-single korvan-make-threads korvan-make-single 2>&1 |
  grep -v "is not a recognized feature for this target"
built=${PIPESTATUS[0]}
set -e
[ "$built" -eq 0 ]

# The recorder's muxer comes from npm, pinned by web/package-lock.json, bundled into muxer.js
# (only the parts web/muxer_entry.mjs names).
npm_dir="$modules/npm"
mkdir -p "$npm_dir"
cp web/package.json web/package-lock.json "$npm_dir/"
(cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH="$npm_dir/node_modules" "$npm_dir/node_modules/.bin/esbuild" web/muxer_entry.mjs \
  --bundle --minify --format=iife --legal-comments=inline --log-level=warning \
  --outfile="$modules/muxer.js"

mkdir -p "$out"
scripts/copy-page.sh "$modules" "$out"
# korvan-publish of a native build finds the page in web/ beside itself.
native="${KORVAN_NATIVE_BUILD:-build}"
[ -d "$native" ] && scripts/copy-page.sh "$modules" "$native/web"
for name in tokyo.bin tower.bin logo.png music.mp3; do
  cp "data/$name" "$out/$name"
done
echo "build-web: $out/index.html ready; ./scripts/serve-web.sh serves it"
