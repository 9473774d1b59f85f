#!/usr/bin/env bash
# tests/e2e/capture_frames.sh: a PNG sequence holds, pixel for pixel, the stills of the same
# moments, around the first frame and every change of scene; the CPU renderer (the default) and
# GL draw the same pixels; a second capture gives the same files.
# Usage: capture_frames.sh PATH_TO_KORVAN_CAPTURE
set -euo pipefail
. "$(dirname "$0")/capture_lib.sh" "$1"
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }

# Short ranges across the first frame and every change of scene; frame k of a range from F at
# N frames a second is the moment F + k / N.
check_range() {  # fps from to moment...
  local fps="$1" from="$2" to="$3"
  shift 3
  local folder="$work/seq-$from"
  run --fps "$fps" --from "$from" --to "$to" --out "$folder"
  local count
  count=$(find "$folder" -name 'frame-*.png' | wc -l)
  [ "$count" = $# ] || fail "$from to $to s at $fps frames a second: $# frames expected, got $count"
  local k=0
  for moment in "$@"; do
    run --at "$moment" --out "$work/still-$moment.png"
    same_pixels "$folder/$(printf 'frame-%05d.png' "$k")" "$work/still-$moment.png" ||
      fail "frame $k of $from to $to s differs from the still at $moment s"
    k=$((k + 1))
  done
}
check_range 4 0 0.5 0 0.25
check_range 10 17.8 18.2 17.8 17.9 18 18.1  # the tower and logo, then the city
check_range 1 37 40 37 38 39                # the flight, then the city into white
check_range 2 57 58 57 57.5

# The first moment draws nothing: the picture is the black of the start-up clear.
[ "$(convert "$work/seq-0/frame-00000.png" -format '%[fx:maxima]' info:)" = "0" ] ||
  fail "the frame at 0 s is not black"
# The last scene brightens towards white.
[ "$(convert "$work/seq-57/frame-00001.png" -format '%[fx:minima>0.9]' info:)" = "1" ] ||
  fail "the frame at 57.5 s is not nearly white"

# The CPU renderer and GL draw the same frames, over both changes of scene and into the white.
check_renderers_agree() {  # fps from to
  local folder="$work/gl-$2"
  run --renderer gl --fps "$1" --from "$2" --to "$3" --out "$folder"
  for frame in "$folder"/frame-*.png; do
    same_pixels "$frame" "$work/seq-$2/${frame##*/}" ||
      fail "${frame##*/} of $2 to $3 s: GL and the CPU renderer differ"
  done
}
check_renderers_agree 10 17.8 18.2
check_renderers_agree 1 37 40
check_renderers_agree 2 57 58
run --renderer gl --at 12.5 --out "$work/gl-still.png"
run --renderer cpu --at 12.5 --out "$work/cpu-still.png"
same_pixels "$work/gl-still.png" "$work/cpu-still.png" || fail "the stills at 12.5 s differ by renderer"

# Deterministic: the same range again gives the same files, byte for byte.
run --fps 10 --from 17.8 --to 18.2 --out "$work/again/"
for k in 0 1 2 3; do
  name=$(printf 'frame-%05d.png' "$k")
  cmp -s "$work/seq-17.8/$name" "$work/again/$name" || fail "$name differs between two captures"
done

[ "$failures" = 0 ] || exit 1
echo "PNG sequences: all checks passed"
