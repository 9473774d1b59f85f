#!/usr/bin/env bash
# Draws stills of each scene and tiles them into a contact sheet: from freshly generated default
# content into docs/contact-sheet.png, or, given a folder of data files (your own tokyo.bin, for
# one; missing files are filled in with the default content), from those into OUT.png
# (contact-sheet.png in the working folder unless named).
# Installs what is missing (ImageMagick too) and brings korvan-assets and korvan-capture in build/
# up to date first.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh sheet
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korvan-assets korvan-capture
moments=(3 10 17 19.5 27 36 40 47 53)  # three moments of each of the three scenes
data=${1:-}
sheet="$root/docs/contact-sheet.png"
if [ -n "$data" ]; then
  case $data in /*) ;; *) data="$here/$data" ;; esac
  sheet=${2:-contact-sheet.png}
  case $sheet in /*) ;; *) sheet="$here/$sheet" ;; esac
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$data" ]; then
  for file in tokyo.bin tower.bin logo.png music.mp3; do
    [ ! -f "$data/$file" ] || cp "$data/$file" "$work/"
  done
fi
build/korvan-assets "$work" >/dev/null  # keeps the files already there
cd "$work"
stills=()
for at in "${moments[@]}"; do
  "$root/build/korvan-capture" --at "$at" --out "still-$at.png" 2>/dev/null
  stills+=("still-$at.png")
done
mkdir -p "$(dirname "$sheet")"
montage "${stills[@]}" -tile 3x3 -geometry 426x240+4+4 -background '#202020' sheet.png
# 256 colours keep the sheet small in the repository and look the same.
convert sheet.png -colors 256 -define png:compression-level=9 "PNG8:$sheet"
echo "wrote $sheet"
