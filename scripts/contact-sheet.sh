#!/usr/bin/env bash
# Draws stills of each scene from the default content and tiles them into docs/contact-sheet.png.
# Needs a built tree (scripts/build.sh) and ImageMagick (in the test packages of install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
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
