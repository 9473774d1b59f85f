#!/usr/bin/env bash
# Draws stills of each scene from the default content and tiles them into docs/contact-sheet.png.
# Installs what is missing (ImageMagick too) and brings korvan-assets and korvan-capture in build/ up
# to date first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh sheet
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korvan-assets korvan-capture
moments=(3 10 17 19.5 27 36 40 47 53)  # three moments of each of the three scenes

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/korvan-assets "$work" >/dev/null
cd "$work"
stills=()
for at in "${moments[@]}"; do
  "$root/build/korvan-capture" --at "$at" --out "still-$at.png" 2>/dev/null
  stills+=("still-$at.png")
done
mkdir -p "$root/docs"
montage "${stills[@]}" -tile 3x3 -geometry 426x240+4+4 -background '#202020' sheet.png
# 256 colours keep the sheet small in the repository and look the same.
convert sheet.png -colors 256 -define png:compression-level=9 "PNG8:$root/docs/contact-sheet.png"
echo "wrote docs/contact-sheet.png"
